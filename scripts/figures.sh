# What the measure-* scripts share, sourced by them: every run's values kept, their median, range
# and count, each figure judged against its bound and against the runs asked for, the conditions a
# script ran under, and its verdict. A script ends with figures_verdict, whose status is 1 when a
# figure or a condition failed.
#
# A figure holds only on what was measured: its median within its bound, over as many runs as the
# script was asked for (figures_runs, which the script sets), each made under the conditions the
# figure names (the devices it measures with seen, each end of a path on its own core, no variable
# in the environment that changes what runs). A condition that did not hold fails with its cause,
# as a figure over its bound does; a verdict never holds on a run that measured nothing.
#
# Bounds are upper bounds on the median of a figure's runs; KVR_BOUND_<NAME> in the environment
# replaces the bound of the figure that bound_of names NAME (to see a script fail, or to try a
# stricter bound).

# Failures are noted in a file, a cause a line, so that a figure judged in a pipeline or a subshell
# counts too. A script run by another one (measure-figures runs measure-idle) adds its failures to
# the file KVR_FIGURES_FAILURES names, its caller's.
figures_failures=$(mktemp "${TMPDIR:-/tmp}/figures.XXXXXX")
# The runs asked of each figure; a figure with fewer (or more) fails.
figures_runs=
# The most runs a script is asked for.
figures_most_runs=1000

# Ends the script before anything is measured, as the programs end on a value of theirs they do
# not take: why and the usage line on standard error ("measure-idle: RUNS "x" is not a number"),
# status 64. NAME: the value's name; USAGE: the script's arguments.
#   figures_refuse NAME WHY USAGE
figures_refuse() {
    local name=${0##*/}
    printf '%s: %s %s\nusage: %s %s\n' "$name" "$1" "$2" "$name" "$3" >&2
    rm -f "$figures_failures"
    exit 64
}

# Takes VALUE, the script's NAME, as a whole number from LOW to HIGH into figures_value; any other
# value ends the script (figures_refuse).
#   figures_take_number NAME VALUE LOW HIGH USAGE
figures_take_number() {
    local name=$1 value=$2 low=$3 high=$4 usage=$5 digits why=
    digits=${value#-}
    while [[ $digits == 0?* ]]; do digits=${digits#0}; done
    if [ -z "$digits" ] || [[ $digits == *[!0123456789]* ]]; then
        why="\"$value\" is not a number"
    elif [[ $value == -* ]] || [ "${#digits}" -gt "${#high}" ] || [ "$digits" -lt "$low" ] || [ "$digits" -gt "$high" ]; then
        why="$value is out of its range, from $low to $high"
    fi
    [ -z "$why" ] || figures_refuse "$name" "$why" "$usage"
    figures_value=$digits
}

# Takes KVR_FIGURES_FAILURES, when it is set: the failures file of the measure script that runs
# this one, which its caller made (figures.XXXXXX in the temporary folder, a regular file of this
# user that can be written). It hands the verdict, the environment's among it, to that caller, so
# any other value (another file, an empty one too) ends the script before anything is measured
# (figures_refuse). USAGE: the script's arguments.
#   figures_take_failures USAGE
figures_take_failures() {
    local file=${KVR_FIGURES_FAILURES-} tmp=${TMPDIR:-/tmp}
    [ -n "${KVR_FIGURES_FAILURES+set}" ] || return 0
    [[ $file == "$tmp"/figures.?????? ]] ||
        figures_refuse KVR_FIGURES_FAILURES "\"$file\" is not the failures file of a calling measure script ($tmp/figures.XXXXXX)" "$1"
    [ -f "$file" ] && [ ! -L "$file" ] && [ -O "$file" ] && [ -w "$file" ] ||
        figures_refuse KVR_FIGURES_FAILURES "$file is no regular file of this user that can be written" "$1"
}

# Takes VALUE, the RUNS of the script's command line, as figures_runs: a whole number from 1 to
# figures_most_runs. Every KVR_BOUND_<NAME> of the environment is judged with it: a bound is a
# number of 0 or more, as awk reads it (16.7, 1e9), and KVR_FIGURES_FAILURES too
# (figures_take_failures). Any other value ends the script before anything is measured
# (figures_refuse). USAGE: the script's arguments.
#   figures_take_runs VALUE USAGE
figures_take_runs() {
    local bound
    figures_take_failures "$2"
    figures_take_number RUNS "$1" 1 "$figures_most_runs" "$2"
    figures_runs=$figures_value
    for bound in $(compgen -e | grep '^KVR_BOUND_'); do
        [[ ${!bound} =~ ^([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$ ]] ||
            figures_refuse "$bound" "\"${!bound}\" is not a number of 0 or more" "$2"
    done
}

# Takes VALUE, the script's NAME, as a loopback network of three parts ("127.0.77"), the
# addresses of emulated devices before their last part, into figures_value; any other value ends
# the script (figures_refuse).
#   figures_take_network NAME VALUE USAGE
figures_take_network() {
    local name=$1 value=$2 usage=$3 part
    [[ $value =~ ^127\.([0-9]{1,3})\.([0-9]{1,3})$ ]] ||
        figures_refuse "$name" "\"$value\" is not a loopback network (127.B.C)" "$usage"
    for part in "${BASH_REMATCH[@]:1}"; do
        [ "$((10#$part))" -le 255 ] || figures_refuse "$name" "$value has a part out of its range, from 0 to 255" "$usage"
    done
    figures_value=127.$((10#${BASH_REMATCH[1]})).$((10#${BASH_REMATCH[2]}))
}

# Takes KVR_FIGURES_INPUT, when it is set, as the folder of kept runs the script judges instead
# of measuring: a folder that holds each FILE the script reads. Any other value (one that names
# no folder, or a folder without one of them; an empty one too) ends the script before anything
# is judged (figures_refuse). figures_input is the folder, empty when the script measures.
#   figures_take_input USAGE FILE...
figures_input=
figures_take_input() {
    local usage=$1 file
    shift
    [ -n "${KVR_FIGURES_INPUT+set}" ] || return 0
    [ -d "$KVR_FIGURES_INPUT" ] || figures_refuse KVR_FIGURES_INPUT "\"$KVR_FIGURES_INPUT\" is not a folder" "$usage"
    for file; do
        [ -f "$KVR_FIGURES_INPUT/$file" ] && [ -r "$KVR_FIGURES_INPUT/$file" ] ||
            figures_refuse KVR_FIGURES_INPUT "$KVR_FIGURES_INPUT holds no runs kept in $file" "$usage"
    done
    figures_input=$KVR_FIGURES_INPUT
}

# The cores of a list as taskset takes it ("0-3,6"), one a line.
cores_of() {
    local item
    for item in ${1//,/ }; do
        seq "$((10#${item%-*}))" "$((10#${item#*-}))"
    done
}

# Takes VALUE, the script's NAME, as a list of cores this script may run on ("6,7", "5-7"); any
# other value ends the script (figures_refuse). Nothing runs on them when the script judges runs
# kept (figures_take_input, which comes first): they are not judged then.
#   figures_take_cores NAME VALUE USAGE
figures_take_cores() {
    local name=$1 value=$2 usage=$3 allowed item low high cores core
    [ -z "$figures_input" ] || return 0
    [[ $value =~ ^[0-9]{1,5}(-[0-9]{1,5})?(,[0-9]{1,5}(-[0-9]{1,5})?)*$ ]] ||
        figures_refuse "$name" "\"$value\" is not a list of cores (such as 6,7 or 5-7)" "$usage"
    allowed=$(allowed_cores)
    local -A may=()
    for core in $(cores_of "$allowed"); do may[$core]=1; done
    for item in ${value//,/ }; do
        low=$((10#${item%-*})) high=$((10#${item#*-}))
        [ "$low" -le "$high" ] || figures_refuse "$name" "$value names the cores $item backwards" "$usage"
        # A range past the cores there are is not gone through core by core.
        [ -n "${may[$high]:-}" ] && cores=$(seq "$low" "$high") || cores=$high
        for core in $cores; do
            [ -n "${may[$core]:-}" ] ||
                figures_refuse "$name" "$value names core $core, which this script may not run on (it may on $allowed)" "$usage"
        done
    done
}

# Notes a failure with its cause, and says it: "  fails: CAUSE".
fails() {
    echo "$*" >>"$figures_failures"
    echo "  fails: $*"
}

# The bound of a figure: KVR_BOUND_<NAME> when it is set, else the default.
bound_of() {
    local name=KVR_BOUND_$1 default=$2
    echo "${!name:-$default}"
}

# The start of an awk program that reads Google Benchmark CSV output, shared by the bench_*
# functions below: all blocks of the file (a program run several times writes its header again
# each time); column[NAME] is the column of each counter in the last header, cell[1..k] the cells
# of the row (quoted cells may hold commas), n its benchmark's name without the "/iterations:..."
# parts, failed whether it ended with an error. Aggregate rows (_mean, _median, _stddev, _cv) are
# left out.
bench_rows='
    function cells(line,    k, i, ch, q, cur) {
        k = 0; cur = ""; q = 0; split("", cell)
        for (i = 1; i <= length(line); ++i) {
            ch = substr(line, i, 1)
            if (ch == "\"") q = !q
            else if (ch == "," && !q) { cell[++k] = cur; cur = "" }
            else cur = cur ch
        }
        cell[++k] = cur
        return k
    }
    /^"?name"?,/ { k = cells($0); split("", column); for (i = 1; i <= k; ++i) column[cell[i]] = i; next }
    { k = cells($0); n = cell[1] }
    n == "" || n ~ /_(mean|median|stddev|cv)$/ { next }
    {
        sub(/\/(iterations|repeats|manual_time|real_time|min_time|threads):?.*$/, "", n)
        failed = ("error_occurred" in column) && cell[column["error_occurred"]] == "true"
    }
'

# Every value of a counter, one a line, over the repetition rows of Google Benchmark CSV output:
# rows of the benchmark named NAME only when NAME is given, rows with an error left out, each
# value times FACTOR.
bench_values() {
    local csv=$1 counter=$2 factor=${3:-1} name=${4:-}
    awk -v c="$counter" -v f="$factor" -v want="$name" "$bench_rows"'
        failed || !(c in column) || cell[column[c]] == "" { next }
        want == "" || n == want { printf "%.10g\n", cell[column[c]] * f }' "$csv"
}

# The distinct benchmark names of Google Benchmark CSV output, in order, one a line.
bench_names() {
    awk "$bench_rows"'!(n in seen) { seen[n] = 1; print n }' "$1"
}

# "NAME: MESSAGE" for each row of Google Benchmark CSV output that ended with an error.
bench_errors() {
    awk "$bench_rows"'failed { print n ": " ("error_message" in column ? cell[column["error_message"]] : "an error") }' "$1"
}

# What the numbers on standard input, one a line, come to, apart by "|": their count, their
# median, "median [lowest-highest] (N runs)" with each to three significant digits (whole numbers
# from 1000 on) or "none (0 runs)" without any, and 1 when the median is at most BOUND (when
# given), else 0. A line that is no number is no run.
statistics() {
    sort -g | awk -v bound="${1:-}" '
        function f(x,    t) { t = sprintf("%.3g", x); return t ~ /e/ ? sprintf("%.0f", x) : t }
        $1 ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ { v[++n] = $1 }
        END {
            if (!n) { print "0||none (0 runs)|0"; exit }
            m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "%d|%.10g|%s [%s-%s] (%d run%s)|%d\n", n, m, f(m), f(v[1]), f(v[n]), n, n == 1 ? "" : "s",
                bound != "" && m + 0 <= bound + 0 }'
}

# "median [lowest-highest] (N runs)" of the numbers on standard input (see statistics).
summarize() {
    statistics | cut -d'|' -f3
}

# The summary of the values on standard input and the verdict on them, apart by a tab:
# "median [lowest-highest] (N runs)", then "held", or "fails" when the median is above BOUND (at
# most), "fails: N of M runs" when the runs are not the figures_runs asked for, "fails: no run"
# without any. A failure is noted, its cause naming LABEL, for figures_verdict.
judge() {
    local label=$1 bound=$2 count median summary within verdict
    IFS='|' read -r count median summary within < <(statistics "$bound")
    if [ "$count" -eq 0 ]; then
        verdict="fails: no run"
        echo "$label: no run measured" >>"$figures_failures"
    elif [ -n "$figures_runs" ] && [ "$count" -ne "$figures_runs" ]; then
        verdict="fails: $count of $figures_runs runs"
        echo "$label: $count of $figures_runs runs measured" >>"$figures_failures"
    elif [ "$within" -eq 1 ]; then
        verdict=held
    else
        verdict=fails
        echo "$label: median $median over its bound $bound" >>"$figures_failures"
    fi
    printf '%s\t%s\n' "$summary" "$verdict"
}

# The first 400 characters a program wrote, on one line: the cause it gave.
said() {
    head -c 400 "$1" | tr -s '\n' ' ' | sed 's/ $//'
}

# A judged cell of a table: "median [lowest-highest] (N runs) held", or fails as judge says.
judged() {
    judge "$@" | tr '\t' ' '
}

# Judges one figure: the values on standard input against BOUND (at most). Prints
#   LABEL  median [lowest-highest] (N runs)  bound B UNIT: held
# or "fails" in place of "held" (see judge). WIDTH pads the label (default 40).
figure() {
    local label=$1 bound=$2 unit=${3:-} width=${4:-40} judged
    judged=$(judge "$label" "$bound")
    printf '  %-*s %-28s bound %s%s: %s\n' "$width" "$label" "${judged%%$'\t'*}" "$bound" "${unit:+ $unit}" "${judged#*$'\t'}"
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

# The conditions a script runs under, each a line "  NAME  VALUE" under "Conditions:".
condition() {
    printf '  %-24s %s\n' "$1" "$2"
}

# The load of the machine now: the 1, 5 and 15 minute averages and the machine's processors, all
# of which the averages count (not only those this script was given).
machine_load() {
    echo "$(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) on $(getconf _NPROCESSORS_ONLN) processors"
}

# The window system the programs a script starts draw on.
window_system() {
    if [ -n "${QT_QPA_PLATFORM:-}" ]; then echo "Qt platform $QT_QPA_PLATFORM"; else echo "X display ${DISPLAY:-none}"; fi
}

# What the environment changes of what runs: every variable the benchmarks (BENCHMARK_*: Google
# Benchmark takes each of its flags from one) or the programs (KVR_*) read fails its figures, but
# the scripts' own (KVR_BOUND_*, KVR_FIGURES_*, KVR_IDLE_*) and those NAMEd, which the script sets
# itself for what it runs or names among its conditions. A script run by another one leaves this
# to its caller, which exempts none of them.
environment_conditions() {
    local name found=0
    [ -z "${KVR_FIGURES_FAILURES:-}" ] || return 0
    for name in $(compgen -e | grep -E '^(BENCHMARK_|KVR_)' | grep -vE '^KVR_(BOUND|FIGURES|IDLE)_'); do
        [[ " $* " == *" $name "* ]] && continue
        fails "$name=${!name} is set: it changes what runs"
        found=1
    done
    [ "$found" -eq 1 ] || condition environment "no variable set that changes what runs"
}

# The cores this script may run on (as taskset or the like gave them), a list as taskset takes it.
allowed_cores() {
    sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status
}

# The cores of a start that the script does not pin: those it may run on, which are all of the
# machine's unless the script was given fewer.
start_cores() {
    local allowed
    allowed=$(allowed_cores)
    if [ "$allowed" = "$(cat /sys/devices/system/cpu/online 2>/dev/null)" ]; then
        echo "any (not pinned): $allowed"
    else
        echo "$allowed (the cores this script was given)"
    fi
}

# Whether process PID is alive: there, and not a zombie that has ended and waits to be reaped.
alive() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# Every task of the machine that this script can see, a line "PID TID PPID CPU NS TICKS COMM": the
# process, the thread, the process's parent, the core the thread ran on last, its nanoseconds on
# a processor so far, the clock ticks of the process's children that ended and were waited for,
# and the thread's name. A task that ends while it is read is left out.
machine_tasks() {
    { grep -sH '' /proc/[0-9]*/task/[0-9]*/stat || true
      grep -sH '' /proc/[0-9]*/task/[0-9]*/schedstat || true; } |
        awk '{
            i = index($0, ":"); split(substr($0, 1, i - 1), path, "/"); text = substr($0, i + 1)
            key = path[3] " " path[5]
            if (path[6] == "schedstat") { split(text, v, " "); ns[key] = v[1]; next }
            # The name, in parentheses, may hold spaces and parentheses of its own.
            for (j = length(text); j > 0 && substr(text, j, 1) != ")"; --j) {}
            o = index(text, "(")
            split(substr(text, j + 2), rest, " ")
            name[key] = substr(text, o + 1, j - o - 1); parent[key] = rest[2]; cpu[key] = rest[37]
            children[key] = rest[14] + rest[15]
        }
        END { for (key in name) if (key in ns) print key, parent[key], cpu[key], ns[key], children[key], name[key] }'
}

# The busy clock ticks of each core now, a line "CORE TICKS": its time in user programs (a
# guest's included), niced ones, the kernel, interrupts and stolen by the host, idle and waits
# for input and output left out; then the time they were read, in microseconds since 1970, on a
# line "at MICROSECONDS". Read without starting a process, so that the time is the reading's.
core_ticks() {
    local lines line at
    mapfile -t lines </proc/stat
    at=${EPOCHREALTIME/[.,]/}
    for line in "${lines[@]}"; do
        [[ $line =~ ^cpu([0-9]+)\ +([0-9]+)\ +([0-9]+)\ +([0-9]+)\ +[0-9]+\ +[0-9]+\ +([0-9]+)\ +([0-9]+)\ +([0-9]+) ]] || continue
        echo "${BASH_REMATCH[1]} $((BASH_REMATCH[2] + BASH_REMATCH[3] + BASH_REMATCH[4] + BASH_REMATCH[5] + BASH_REMATCH[6] + BASH_REMATCH[7]))"
    done
    echo "at $at"
}

# Why this script cannot see the other processes of the machine, or nothing when it can.
others_unseen() {
    if [ ! -r "/proc/$$/task/$$/schedstat" ]; then
        echo "the kernel keeps no processor time of each thread (/proc/PID/task/TID/schedstat)"
    elif awk '$2 == "/proc" && $4 ~ /(^|,)hidepid=([12]|invisible|noaccess)(,|$)/ { found = 1 } END { exit !found }' /proc/mounts; then
        echo "/proc hides other users' processes (hidepid)"
    elif [ "$(awk '/^NSpid:/ { print NF - 1 }' /proc/self/status)" -gt 1 ]; then
        echo "this script runs in a process namespace of its own, which shows none of the processes outside it"
    fi
}

# The start of a measurement on cores that are to be the measured processes' own: what every
# task of the machine and every core has run so far, for others_judge.
others_watch() {
    echo "${EPOCHREALTIME/[.,]/}" >"$figures_failures.since"
    machine_tasks >"$figures_failures.tasks"
    waited_ticks >"$figures_failures.waited"
    core_ticks >"$figures_failures.cores"
}

# The clock ticks of the children this script ended and waited for, read without starting one,
# so that its reading of the machine's tasks is none of it.
waited_ticks() {
    local stat fields
    read -r stat <"/proc/$$/stat"
    read -ra fields <<<"${stat##*) }"
    echo $((fields[13] + fields[14]))
}

# The end of it. The cores CORES are shared, and fail, when they were busier since others_watch
# than the measured processes were there by more than OTHER_CPU_PERCENT (1) percent of the
# measurement, whoever used them, a process that ended meanwhile too: "cores CORES were busy B ms
# in the M ms WHAT took, the measured processes N ms of it: E ms (P%) went to others", naming the
# other processes seen there. The measured processes are this script and its descendants, and the
# PIDs given and theirs (a server the measured program started apart), with the children they
# waited for; the cores' time comes from /proc/stat, in clock ticks, so that a tick a core is
# allowed beside the bound. Every other process that ran on CORES more than the bound fails too,
# named by its program (its main thread's name): "NAME (process PID) ran N ms on cores CORES (P%
# of the M ms WHAT took)". A process is seen on the cores when a thread of it alive at the end
# ran last on one of them at the start or at the end. When the script cannot see the machine's
# processes, it says so.
others_judge() {
    local what=$1 cores=$2 unseen since now core_since core_now waited bound verdict line
    shift 2
    unseen=$(others_unseen)
    if [ -n "$unseen" ]; then
        condition "others on cores $cores" "not seen while $what ran: $unseen"
        return
    fi
    core_ticks >"$figures_failures.cores-now"
    waited=$(waited_ticks)
    machine_tasks >"$figures_failures.tasks-now"
    now=${EPOCHREALTIME/[.,]/}
    since=$(cat "$figures_failures.since")
    core_since=$(sed -n 's/^at //p' "$figures_failures.cores")
    core_now=$(sed -n 's/^at //p' "$figures_failures.cores-now")
    waited=$((waited - $(cat "$figures_failures.waited")))
    bound=$(bound_of OTHER_CPU_PERCENT 1)
    verdict=$(awk -v cores="$cores" -v ours="$$ $*" -v window="$(((now - since) * 1000))" -v core_window="$(((core_now - core_since) * 1000))" -v bound="$bound" \
        -v what="$what" -v tick="$((1000000000 / $(getconf CLK_TCK)))" -v before_file="$figures_failures.tasks" \
        -v self="$$" -v self_waited="$waited" -v reader="$BASHPID" \
        -v ticks_before="$figures_failures.cores" -v ticks_now="$figures_failures.cores-now" '
        BEGIN {
            n = split(cores, part, ",")
            for (i = 1; i <= n; ++i) {
                m = split(part[i], range, "-")
                for (c = range[1] + 0; c <= range[m] + 0; ++c) core[c] = 1
            }
            n = split(ours, list, " ")
            for (i = 1; i <= n; ++i) own[list[i]] = 1
        }
        FILENAME == ticks_before { if ($1 in core) busy -= $2; next }
        FILENAME == ticks_now { if ($1 in core) { busy += $2; ++counted }; next }
        FILENAME == before_file {
            before[$1 " " $2] = $5; at[$1 " " $2] = $4
            if ($1 == $2) waited_before[$1] = $6
            started[$1] = 1
            next
        }
        {
            parent[$1] = $3
            text = $7; for (i = 8; i <= NF; ++i) text = text " " $i
            # A process is named by its program: its main thread, which the others may rename.
            if ($1 == $2 || !($1 in name)) name[$1] = text
            if ($1 == $2) waited[$1] = $6 - ($1 in waited_before ? waited_before[$1] : 0)
            key = $1 " " $2
            if (!(($4 in core) || ((key in at) && (at[key] in core)))) next
            ran[$1] += $5 - (key in before ? before[key] : 0)
        }
        function mine(p,    q, depth) {
            q = p
            for (depth = 0; q + 0 > 0 && !(q in own) && depth < 64; ++depth) q = parent[q] ""
            return q in own
        }
        END {
            running = 0; ended = 0; seen = ""; others = 0; more = 0; more_ns = 0
            # The tasks that read the machine at the end are none of the measured ones.
            for (p in name)
                if (mine(p) && !(parent[p] == reader && !(p in started))) {
                    running += ran[p]
                    ended += (p == self ? self_waited : waited[p]) * tick
                }
            measured = running + ended
            for (p in ran) {
                if (mine(p) || ran[p] <= 0) continue
                if (ran[p] > window * bound / 100)
                    printf "fails\t%s (process %s) ran %.0f ms on cores %s (%.1f%% of the %.0f ms %s took)\n",
                        name[p], p, ran[p] / 1e6, cores, 100 * ran[p] / window, window / 1e6, what
                other[p] = ran[p]
                others += ran[p]
            }
            # The others seen, the busiest first; the rest in one share.
            for (k = 0; ; ++k) {
                top = ""
                for (p in other) if (top == "" || other[p] > other[top]) top = p
                if (top == "") break
                if (k < 5)
                    seen = seen (k ? ", " : "") sprintf("%s (process %s) %.0f ms", name[top], top, other[top] / 1e6)
                else {
                    ++more; more_ns += other[top]
                }
                delete other[top]
            }
            if (more) seen = seen sprintf(", %d more processes %.0f ms", more, more_ns / 1e6)
            busy *= tick
            summary = sprintf("cores %s were busy %.0f ms in the %.0f ms %s took, the measured processes %.0f ms of it " \
                "(%.0f ms by those still running, %.0f ms by those that ended: the programs, the servers they started, " \
                "the X server and the window manager)", cores, busy / 1e6, core_window / 1e6, what, measured / 1e6,
                running / 1e6, ended / 1e6)
            # What no process seen ran: processes that began and ended meanwhile outside the
            # measured ones, and the kernel'"'"'s work charged to no process (interrupts).
            unseen = busy - measured - others
            if (unseen < 0) unseen = 0
            shares = (seen == "" ? "" : "seen there: " seen "; ") sprintf("%.0f ms by no process seen there (processes that began and ended meanwhile, the kernel'"'"'s interrupts)", unseen / 1e6)
            if (busy - measured > core_window * bound / 100 + counted * tick)
                printf "fails\t%s: %.0f ms (%.1f%%) went to others (%s)\n", summary, (busy - measured) / 1e6,
                    100 * (busy - measured) / core_window, shares
            else
                printf "held\t%s; no other process used more than %s%% of it\n", summary, bound
        }' "$figures_failures.cores" "$figures_failures.cores-now" "$figures_failures.tasks" "$figures_failures.tasks-now")
    while IFS=$'\t' read -r kind line; do
        if [ "$kind" = fails ]; then fails "$line"; else condition "others on cores $cores" "$line"; fi
    done <<<"$verdict"
}

# The conditions of a start in fresh user folders (measure-first-start, measure-large-settings):
# the load, the cores, the window system WINDOW, where the server takes its broadcasts
# (KVR_RUREZ_UDP_BIND, passed on), and the environment beside the variables each start is run
# without (the user's folders and server) or given (KVR_START_REPORT).
start_conditions() {
    condition "load before" "$(machine_load)"
    condition cores "$(start_cores)"
    condition "window system" "$1"
    condition "server's broadcasts" "at ${KVR_RUREZ_UDP_BIND:-its default address}"
    environment_conditions KVR_CONFIG_DIR KVR_RUREZ_DIR KVR_SERVER_IMAGE KVR_SERVER_INSTALL_DIR KVR_START_REPORT KVR_RUREZ_UDP_BIND
}

# The script's end: each failure with its cause, then "N failure(s)" with status 1, or "every
# figure held its bound". A script run by another one hands its failures to its caller's verdict
# and says none itself.
figures_verdict() {
    local failed
    failed=$(wc -l <"$figures_failures")
    if [ -n "${KVR_FIGURES_FAILURES:-}" ]; then
        cat "$figures_failures" >>"$KVR_FIGURES_FAILURES"
    elif [ "$failed" -ne 0 ]; then
        echo
        sed 's/^/fails: /' "$figures_failures"
        echo "$failed failure(s): the figures do not stand"
    else
        echo
        echo "every figure held its bound"
    fi
    rm -f "$figures_failures" "$figures_failures".*
    [ "$failed" -eq 0 ]
}
