# What the measure-* scripts share, sourced by them: every run's values kept, their median, range
# and count, and each figure judged against its bound. A script ends with figures_verdict, whose
# status is 1 when any figure failed its bound.
#
# Bounds are upper bounds on the median of a figure's runs; KVR_BOUND_<NAME> in the environment
# replaces the bound of the figure that bound_of names NAME (to see a script fail, or to try a
# stricter bound).

# Failures are noted in a file, so that a figure judged in a pipeline or a subshell counts too.
figures_failures=$(mktemp "${TMPDIR:-/tmp}/figures.XXXXXX")

# The bound of a figure: KVR_BOUND_<NAME> when it is set, else the default.
bound_of() {
    local name=KVR_BOUND_$1 default=$2
    echo "${!name:-$default}"
}

# Every value of a counter, one a line, over the repetition rows of Google Benchmark CSV output:
# all blocks of the file (a program run several times writes its header again each time), rows
# of the benchmark named NAME only when NAME is given (its name without the "/iterations:..."
# parts), aggregate rows (_mean, _median, _stddev, _cv) and rows with an error left out, each
# value times FACTOR.
bench_values() {
    local csv=$1 counter=$2 factor=${3:-1} name=${4:-}
    awk -v c="$counter" -v f="$factor" -v want="$name" '
        # Splits a CSV line into cell[1..k]; quoted cells may hold commas.
        function cells(line,    k, i, ch, q, cur) {
            k = 0; cur = ""; q = 0
            for (i = 1; i <= length(line); ++i) {
                ch = substr(line, i, 1)
                if (ch == "\"") q = !q
                else if (ch == "," && !q) { cell[++k] = cur; cur = "" }
                else cur = cur ch
            }
            cell[++k] = cur
            return k
        }
        /^"?name"?,/ {
            k = cells($0); col = 0; err = 0
            for (i = 1; i <= k; ++i) { if (cell[i] == c) col = i; if (cell[i] == "error_occurred") err = i }
            next
        }
        col {
            k = cells($0)
            if (k < col || cell[col] == "") next
            n = cell[1]
            if (n ~ /_(mean|median|stddev|cv)$/) next
            if (err && cell[err] == "true") next
            sub(/\/(iterations|repeats|manual_time|real_time|min_time|threads):?.*$/, "", n)
            if (want != "" && n != want) next
            printf "%.10g\n", cell[col] * f
        }' "$csv"
}

# The distinct benchmark names of Google Benchmark CSV output, in order, one a line.
bench_names() {
    awk '
        /^"?name"?,/ { next }
        /^"/ {
            n = $0; sub(/^"/, "", n); sub(/".*$/, "", n)
            if (n ~ /_(mean|median|stddev|cv)$/) next
            sub(/\/(iterations|repeats|manual_time|real_time|min_time|threads):?.*$/, "", n)
            if (!(n in seen)) { seen[n] = 1; print n }
        }' "$1"
}

# "median [lowest-highest] (N runs)" of the numbers on standard input, one a line, each to three
# significant digits (whole numbers from 1000 on); "none (0 runs)" without any. A line that is no
# number is no run.
summarize() {
    sort -g | awk '
        function f(x,    t) { t = sprintf("%.3g", x); return t ~ /e/ ? sprintf("%.0f", x) : t }
        $1 ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ { v[++n] = $1 }
        END {
            if (!n) { print "none (0 runs)"; exit }
            m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "%s [%s-%s] (%d run%s)\n", f(m), f(v[1]), f(v[n]), n, n == 1 ? "" : "s" }'
}

# The median of the numbers on standard input; empty without any.
median_of() {
    sort -g | awk '$1 ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ { v[++n] = $1 } END { if (n) printf "%.10g\n", n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'
}

# The summary of the values on standard input and the verdict against BOUND (at most):
# "median [lowest-highest] (N runs) held", or "fails" when the median is above the bound or there
# is no run; a failure is remembered for figures_verdict.
judge() {
    local bound=$1 values median verdict
    values=$(cat)
    median=$(printf '%s\n' "$values" | median_of)
    if [ -n "$median" ] && awk -v m="$median" -v b="$bound" 'BEGIN { exit !(m + 0 <= b + 0) }'; then
        verdict=held
    else
        verdict=fails
        echo fails >>"$figures_failures"
    fi
    echo "$(printf '%s\n' "$values" | summarize) $verdict"
}

# Judges one figure: the values on standard input against BOUND (at most). Prints
#   LABEL  median [lowest-highest] (N runs)  bound B UNIT: held
# or "fails" in place of "held" (see judge). WIDTH pads the label (default 40).
figure() {
    local label=$1 bound=$2 unit=${3:-} width=${4:-40} judged
    judged=$(judge "$bound")
    printf '  %-*s %-28s bound %s%s: %s\n' "$width" "$label" "${judged% *}" "$bound" "${unit:+ $unit}" "${judged##* }"
}

# A line that shows values beside the figures without judging them.
shown() {
    local label=$1 width=${2:-40}
    printf '  %-*s %s\n' "$width" "$label" "$(summarize)"
}

# The bounds of a start, which measure-first-start and measure-large-settings judge: the main
# window on the screen within half a second of the program's start, and its client holding the
# started server within a second.
window_bound=$(bound_of WINDOW_MS 500)
server_bound=$(bound_of SERVER_MS 1000)

# The script's end: says whether every figure held, status 1 when one failed.
figures_verdict() {
    local failed
    failed=$(wc -l <"$figures_failures")
    rm -f "$figures_failures"
    if [ "$failed" -ne 0 ]; then
        echo "$failed figure(s) fail their bound"
        return 1
    fi
    echo "every figure held its bound"
    return 0
}
