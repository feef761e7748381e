#!/bin/bash
# The measuring scripts fed known runs (their KVR_FIGURES_INPUT): every run of every block counts,
# median, range and count come out right, each figure says held or fails against its bound, and a
# script whose figure fails ends with status 1.
#
#   figures_test.sh SCRIPTS_FOLDER
set -uo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect NAME STATUS PATTERN... : the last command's status and output (in $out, $status).
expect() {
    local name=$1 want=$2 pattern
    shift 2
    [ "$status" -eq "$want" ] || fail "$name: status $status, expected $want"$'\n'"$out"
    for pattern in "$@"; do
        grep -qE -- "$pattern" <<<"$out" || fail "$name: no line matching '$pattern' in"$'\n'"$out"
    done
}

# Google Benchmark CSV as a program writes it: a header, the repetitions, the aggregates.
csv_header() { echo "name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message,$1"; }

# --- The shared parsing: two calls of a program, two blocks of five runs each ------------------
{
    csv_header '"image_vs_rt","rt_vs_pingpong"'
    for v in 11 12 13 14 15; do echo "\"BM_RpcPath/iterations:1/manual_time\",1,1,1,ms,,,,,,1.0,$v"; done
    echo '"BM_RpcPath/iterations:1/manual_time_mean",5,1,1,ms,,,,,,1.0,13'
    echo '"BM_RpcPath/iterations:1/manual_time_median",5,1,1,ms,,,,,,1.0,13'
    echo '"BM_RpcPath/iterations:1/manual_time_stddev",5,1,1,ms,,,,,,0,1.6'
    csv_header '"image_vs_rt","rt_vs_pingpong"'
    for v in 21 22 23 24 25; do echo "\"BM_RpcPath/iterations:1/manual_time\",1,1,1,ms,,,,,,1.0,$v"; done
    echo '"BM_RpcPath/iterations:1/manual_time",1,0,0,ms,,,,true,"a round trip went wrong",,'
    echo '"BM_RpcPath/iterations:1/manual_time_cv",5,1,1,ms,,,,,,0,0.07'
} >"$work/two-blocks.csv"
out=$(. "$scripts/figures.sh"; bench_values "$work/two-blocks.csv" rt_vs_pingpong | summarize) status=$?
expect "two blocks" 0 '^18 \[11-25\] \(10 runs\)$'

# Rows of several benchmarks, names with slashes of their own, apart by name.
{
    csv_header '"first_ms","worst_ms"'
    for v in 30 50 40; do echo "\"tab: Project 1 / Global Logics/iterations:15/manual_time\",15,1,1,ms,,,,,,$v,12"; done
    for v in 5 7; do echo "\"page: Scripts/iterations:15/manual_time\",15,1,1,ms,,,,,,$v,3"; done
} >"$work/rows.csv"
out=$(. "$scripts/figures.sh"
      bench_names "$work/rows.csv"
      bench_values "$work/rows.csv" first_ms 1 "tab: Project 1 / Global Logics" | summarize
      bench_values "$work/rows.csv" first_ms 0.5 "page: Scripts" | summarize) status=$?
expect "rows by name" 0 '^tab: Project 1 / Global Logics$' '^page: Scripts$' '^40 \[30-50\] \(3 runs\)$' '^3 \[2.5-3.5\] \(2 runs\)$'

# A figure against its bound: at the bound it holds, above it or without runs ("none": no
# number) it fails, and a failure judged in a pipeline still fails the verdict.
while read -r values bound verdict; do
    out=$(. "$scripts/figures.sh"; tr , '\n' <<<"$values" | figure "figure" "$bound"; figures_verdict) status=$?
    expect "values $values, bound $bound" "$([ "$verdict" = held ] && echo 0 || echo 1)" "bound $bound: $verdict\$"
done <<'CASES'
1,2,3 2 held
1,2,3,4 2.5 held
1,3,3 2.99 fails
none 5 fails
CASES

# --- Each script fed runs, once within its bounds and once with a bound it misses -------------
mkdir -p "$work/in"
{
    csv_header '"image_ms","image_vs_rt","pingpong_ms","roundtrips_ms","rt_vs_pingpong","writes_ms"'
    for r in "1.10 1.05" "1.20 1.00" "1.30 1.08"; do
        set -- $r
        echo "\"BM_RpcPath/iterations:1/manual_time\",1,1,1,ms,,,,,,1000,$2,700,800,$1,950"
    done
} >"$work/in/rpcpath.csv"
{
    csv_header '"blocks","floor_us_a_block","image_ms","image_vs_rt","us_a_block","writes_ms"'
    for r in 1.05 1.00 1.08; do echo "\"window image write/iterations:1/manual_time\",1,1,1,ms,,,,,,6000,50,300,$r,52,285"; done
} >"$work/in/windowtransfer.csv"
{
    csv_header '"cpu_ms","first_cpu_ms","first_ms","paints","total_ms","worst_cpu_ms","worst_ms"'
    for first in 40 60 120; do echo "\"page: Logic Functions/iterations:15/manual_time\",15,1,1,ms,,,,,,5,$first,$first,1,6,9,14"; done
    for worst in 10 20 30; do echo "\"source tree: logic sources of all devices/iterations:15/manual_time\",15,1,1,ms,,,,,,5,30,30,1,6,9,$worst"; done
} >"$work/in/pages.csv"
printf '%s\n' "8.1 1.6 5.2 1.3 0.0 0.0" "8.5 1.7 5.4 1.2 0.1 0.0" "7.9 1.5 5.1 1.4 0.0 0.0" >"$work/in/idle.txt"
printf '%s\n' "offscreen 190 340" "offscreen 210 360" "x 250 240 400" "x 270 262 420" >"$work/in/first-start.txt"
printf '%s\n' "clean 1 190 220 340 41" "large 1 320 350 620 42" "clean 2 200 230 350 41" "large 2 330 360 640 43" \
    >"$work/in/large-settings.txt"

run() { out=$(KVR_FIGURES_INPUT="$work/in" "$@" 2>&1) status=$?; }

run "$scripts/measure-figures"
expect "measure-figures" 1 \
    'round trip / two bare hops +1\.2 \[1\.1-1\.3\] \(3 runs\) +bound 1\.35: held' \
    "window's image write / its round trips +1\.05 \[1-1\.08\] \(3 runs\) +bound 1\.10: held" \
    '^\| page: Logic Functions \| .* \| 1 \[1-1\] \(3 runs\) held \|$' \
    'round trip, us +100 \[100-100\] \(3 runs\)' \
    '^\| page: Logic Functions \| 60 \[40-120\] \(3 runs\) held \| 6 \[6-6\] \(3 runs\) \| 14 \[14-14\] \(3 runs\) held \|' \
    '^\| source tree: logic sources of all devices \| 30 \[30-30\] \(3 runs\) held \| .* \| 20 \[10-30\] \(3 runs\) fails \|' \
    '^1 figure\(s\) fail their bound$'
run env KVR_BOUND_PAGE_LATER_MS=20 KVR_BOUND_RT_VS_PINGPONG=1.19 "$scripts/measure-figures"
expect "measure-figures, a bound moved each way" 1 'round trip / two bare hops .* bound 1\.19: fails' \
    '\| 20 \[10-30\] \(3 runs\) held \|' '^1 figure\(s\) fail their bound$'
run env KVR_BOUND_PAGE_LATER_MS=20 "$scripts/measure-figures"
expect "measure-figures, every bound held" 0 '^every figure held its bound$'
# A page switch that paints a window more than once fails as a figure.
run env KVR_BOUND_PAGE_LATER_MS=20 KVR_BOUND_PAGE_PAINTS=0 "$scripts/measure-figures"
expect "measure-figures, a switch that paints twice" 1 '\| 1 \[1-1\] \(3 runs\) fails \|$' '^2 figure\(s\) fail their bound$'
# An idle figure that fails is one of this script's failures: its last word says so.
run env KVR_BOUND_PAGE_LATER_MS=20 KVR_BOUND_IDLE_CPU_MS=1.5 "$scripts/measure-figures"
expect "measure-figures, an idle bound missed" 1 'program cpu ms/s +1\.6 \[1\.5-1\.7\] \(3 runs\) +bound 1\.5: fails'
[ "$(tail -n1 <<<"$out")" = "1 figure(s) fail their bound" ] || fail "measure-figures, an idle bound missed: last line $(tail -n1 <<<"$out")"

run "$scripts/measure-idle"
expect "measure-idle" 0 'program wakeups/s +8\.1 \[7\.9-8\.5\] \(3 runs\)$' \
    'Beyond the floor' 'program wakeups/s +8\.1 \[7\.9-8\.4\] \(3 runs\) +bound 20: held' \
    'server cpu ms/s +1\.3 \[1\.2-1\.4\] \(3 runs\) +bound 2: held' '^every figure held its bound$'
run env KVR_BOUND_IDLE_CPU_MS=1.5 "$scripts/measure-idle"
expect "measure-idle, a bound missed" 1 'program cpu ms/s +1\.6 \[1\.5-1\.7\] \(3 runs\) +bound 1\.5: fails' \
    'server cpu ms/s +1\.3 .* bound 1\.5: held' '^1 figure\(s\) fail their bound$'

run "$scripts/measure-first-start"
expect "measure-first-start" 0 'main window shown, offscreen +200 \[190-210\] \(2 runs\) +bound 500 ms: held' \
    "main window's first Expose, X display +251 \[240-262\] \(2 runs\) +bound 500 ms: held" \
    'server connected, X display +410 \[400-420\] \(2 runs\) +bound 1000 ms: held'
run env KVR_BOUND_WINDOW_MS=245 "$scripts/measure-first-start"
expect "measure-first-start, a bound missed" 1 'main window shown, offscreen .* bound 245 ms: held' \
    "first Expose, X display .* bound 245 ms: fails" '^1 figure\(s\) fail their bound$'

run "$scripts/measure-large-settings"
expect "measure-large-settings" 0 'large settings, the server reached +630 \[620-640\] \(2 runs\) +bound 1000 ms: held' \
    'more memory with the large file, MB +1\.5 \[1-2\] \(2 runs\) +bound 10 MB: held'
run env KVR_BOUND_SETTINGS_MEMORY_MB=1 KVR_BOUND_SERVER_MS=600 "$scripts/measure-large-settings"
expect "measure-large-settings, bounds missed" 1 'clean settings, the server reached .* bound 600 ms: held' \
    'large settings, the server reached .* bound 600 ms: fails' 'more memory .* bound 1 MB: fails' \
    '^2 figure\(s\) fail their bound$'

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
