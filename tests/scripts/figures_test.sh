#!/bin/bash
# The measuring scripts fed known runs (their KVR_FIGURES_INPUT) and run on stand-ins of the
# programs they measure: every run of every block counts, median, range and count come out right,
# each figure says held or fails against its bound, and a script whose figure fails ends with
# status 1. So does one whose runs measured nothing or went wrong: no device seen, no rows or
# fewer than the benchmark defines, fewer runs than asked for, a program that ended within its
# window, another process on the measured cores, a variable in the environment that changes what
# runs.
#
#   figures_test.sh SCRIPTS_FOLDER GROUP
#
# GROUP is one of parsing, fed, nothing, fewer, measuring and arguments: the cases of the section
# of that name below.
set -uo pipefail
scripts=$1
group=$2
case $group in
parsing | fed | nothing | fewer | measuring | arguments) ;;
*) echo "no group of cases named '$group'"; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
# The environment the scripts judge is the one each case makes.
for name in $(compgen -e | grep -E '^(BENCHMARK_|KVR_)'); do unset "$name"; done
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

if [ "$group" = parsing ]; then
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

    # A row shorter than its header (a counter that one row lacks) has no value there, not the
    # row before it's.
    {
        csv_header '"paints","rows"'
        echo '"page: Scripts/iterations:15/manual_time",15,1,1,ms,,,,,,1,5'
        echo '"page: Logic Functions/iterations:15/manual_time",15,1,1,ms,,,,,,1'
    } >"$work/short.csv"
    out=$(. "$scripts/figures.sh"; bench_values "$work/short.csv" rows | summarize) status=$?
    expect "a short row" 0 '^5 \[5-5\] \(1 run\)$'

    # A figure against its bound: at the bound it holds, above it or without runs ("none": no
    # number) it fails, and a failure judged in a pipeline still fails the verdict.
    while read -r values bound verdict; do
        out=$(. "$scripts/figures.sh"; tr , '\n' <<<"$values" | figure "figure" "$bound"; figures_verdict) status=$?
        expect "values $values, bound $bound" "$([ "$verdict" = held ] && echo 0 || echo 1)" "bound $bound: $verdict\$"
    done <<'CASES'
1,2,3 2 held
1,2,3,4 2.5 held
1,3,3 2.99 fails
none 5 fails: no run
CASES
fi

# --- Runs of each script as it keeps them ------------------------------------------------------
mkdir -p "$work/in"
{
    csv_header '"cores_each","image_ms","image_vs_rt","pingpong_ms","roundtrips_ms","rt_vs_pingpong","writes_ms"'
    for r in "1.10 1.05" "1.20 1.00" "1.30 1.08"; do
        set -- $r
        echo "\"BM_RpcPath/iterations:1/manual_time\",1,1,1,ms,,,,,,1,1000,$2,700,800,$1,950"
    done
} >"$work/in/rpcpath.csv"
{
    csv_header '"blocks","cores_each","floor_us_a_block","image_ms","image_vs_rt","us_a_block","writes_ms"'
    for r in 1.05 1.00 1.08; do echo "\"window image write/iterations:1/manual_time\",1,1,1,ms,,,,,,6000,1,50,300,$r,52,285"; done
} >"$work/in/windowtransfer.csv"
{
    csv_header '"cpu_ms","first_cpu_ms","first_ms","paints","total_ms","worst_cpu_ms","worst_ms","rows"'
    for first in 40 60 120; do echo "\"page: Logic Functions/iterations:15/manual_time\",15,1,1,ms,,,,,,5,$first,$first,1,6,9,14,2"; done
    for worst in 10 20 30; do echo "\"source tree: logic sources of all devices/iterations:15/manual_time\",15,1,1,ms,,,,,,5,30,30,1,6,9,$worst,2"; done
} >"$work/in/pages.csv"
# A run a line: its number, program, server and floor (wakeups and ms a second), the devices seen.
printf '%s\n' "1 8.1 1.6 5.2 1.3 0.0 0.0 2" "2 8.5 1.7 5.4 1.2 0.1 0.0 2" "3 7.9 1.5 5.1 1.4 0.0 0.0 2" >"$work/in/idle.txt"
printf '%s\n' "offscreen 190 340" "offscreen 210 360" "x 250 240 400" "x 270 262 420" >"$work/in/first-start.txt"
printf '%s\n' "clean 1 190 220 340 41" "large 1 320 350 620 42" "clean 2 200 230 350 41" "large 2 330 360 640 43" \
    >"$work/in/large-settings.txt"

# run COMMAND...: the command's output and status (in $out, $status), judging the runs in $input.
input=$work/in
run() { out=$(KVR_FIGURES_INPUT="$input" "$@" 2>&1) status=$?; }
# A copy of the kept runs to change for a case, in $input from now on.
kept_copy() {
    rm -rf "$work/copy" && cp -r "$work/in" "$work/copy" && input=$work/copy
}

if [ "$group" = fed ]; then
    # --- Each script fed runs, once within its bounds and once with a bound it misses -------------
    run "$scripts/measure-figures" "$work/build" 3
    expect "measure-figures" 1 \
        'ends of the round trip +each on a core of its own in all 3 runs' \
        'round trip / two bare hops +1\.2 \[1\.1-1\.3\] \(3 runs\) +bound 1\.35: held' \
        "ends of the window's image write +each on a core of its own in all 3 runs" \
        "window's image write / its round trips +1\.05 \[1-1\.08\] \(3 runs\) +bound 1\.10: held" \
        '^\| page: Logic Functions \| .* \| 1 \[1-1\] \(3 runs\) held \|$' \
        'round trip, us +100 \[100-100\] \(3 runs\)' \
        '^\| page: Logic Functions \| 60 \[40-120\] \(3 runs\) held \| 6 \[6-6\] \(3 runs\) \| 14 \[14-14\] \(3 runs\) held \|' \
        '^\| source tree: logic sources of all devices \| 30 \[30-30\] \(3 runs\) held \| .* \| 20 \[10-30\] \(3 runs\) fails \|' \
        '^fails: source tree: logic sources of all devices, worst later switch: median 20 over its bound 16\.7$' \
        '^1 failure\(s\): the figures do not stand$'
    run env KVR_BOUND_PAGE_LATER_MS=20 KVR_BOUND_RT_VS_PINGPONG=1.19 "$scripts/measure-figures" "$work/build" 3
    expect "measure-figures, a bound moved each way" 1 'round trip / two bare hops .* bound 1\.19: fails' \
        '\| 20 \[10-30\] \(3 runs\) held \|' '^1 failure\(s\)'
    run env KVR_BOUND_PAGE_LATER_MS=20 "$scripts/measure-figures" "$work/build" 3
    expect "measure-figures, every bound held" 0 '^every figure held its bound$'
    # A page switch that paints a window more than once fails as a figure.
    run env KVR_BOUND_PAGE_LATER_MS=20 KVR_BOUND_PAGE_PAINTS=0 "$scripts/measure-figures" "$work/build" 3
    expect "measure-figures, a switch that paints twice" 1 '\| 1 \[1-1\] \(3 runs\) fails \|$' \
        '^fails: page: Logic Functions, paints: median 1 over its bound 0$' '^2 failure\(s\)'
    # An idle figure that fails is one of this script's failures: its last word says so.
    run env KVR_BOUND_PAGE_LATER_MS=20 KVR_BOUND_IDLE_CPU_MS=1.5 "$scripts/measure-figures" "$work/build" 3
    expect "measure-figures, an idle bound missed" 1 'program cpu ms/s +1\.6 \[1\.5-1\.7\] \(3 runs\) +bound 1\.5: fails'
    [ "$(tail -n1 <<<"$out")" = "1 failure(s): the figures do not stand" ] || fail "measure-figures, an idle bound missed: last line $(tail -n1 <<<"$out")"

    run "$scripts/measure-idle" "$work/build" 3
    expect "measure-idle" 0 'program wakeups/s +8\.1 \[7\.9-8\.5\] \(3 runs\)$' \
        'Beyond the floor' 'program wakeups/s +8\.1 \[7\.9-8\.4\] \(3 runs\) +bound 20: held' \
        'server cpu ms/s +1\.3 \[1\.2-1\.4\] \(3 runs\) +bound 2: held' '^every figure held its bound$'
    run env KVR_BOUND_IDLE_CPU_MS=1.5 "$scripts/measure-idle" "$work/build" 3
    expect "measure-idle, a bound missed" 1 'program cpu ms/s +1\.6 \[1\.5-1\.7\] \(3 runs\) +bound 1\.5: fails' \
        'server cpu ms/s +1\.3 .* bound 1\.5: held' '^1 failure\(s\)'

    # A floor that itself costs what the program does hides it: program 9 ms/s against a floor of
    # 8 is no 1 ms/s beyond it that holds.
    kept_copy
    printf '%s\n' "1 8.1 9.0 5.2 9.2 4.0 8.0 2" "2 8.5 9.1 5.4 9.1 4.1 8.1 2" "3 7.9 8.9 5.1 9.3 3.9 7.9 2" >"$input/idle.txt"
    run "$scripts/measure-idle" "$work/build" 3
    expect "measure-idle, a floor too high" 1 'program cpu ms/s +1 \[1-1\] \(3 runs\) +bound 2: held' \
        'floor wakeups/s +4 \[3\.9-4\.1\] \(3 runs\) +bound 5: held' 'floor cpu ms/s +8 \[7\.9-8\.1\] \(3 runs\) +bound 0\.5: fails' \
        '^fails: floor cpu ms/s: median 8 over its bound 0\.5$' '^1 failure\(s\)'
    input=$work/in

    run "$scripts/measure-first-start" "$work/build/kvrconfig" 2
    expect "measure-first-start" 0 'main window shown, offscreen +200 \[190-210\] \(2 runs\) +bound 500 ms: held' \
        "main window's first Expose, X display +251 \[240-262\] \(2 runs\) +bound 500 ms: held" \
        'server connected, X display +410 \[400-420\] \(2 runs\) +bound 1000 ms: held'
    run env KVR_BOUND_WINDOW_MS=245 "$scripts/measure-first-start" "$work/build/kvrconfig" 2
    expect "measure-first-start, a bound missed" 1 'main window shown, offscreen .* bound 245 ms: held' \
        "first Expose, X display .* bound 245 ms: fails" '^1 failure\(s\)'

    run "$scripts/measure-large-settings" "$work/build/kvrconfig" 2
    expect "measure-large-settings" 0 'large settings, the server reached +630 \[620-640\] \(2 runs\) +bound 1000 ms: held' \
        'more memory with the large file, MB +1\.5 \[1-2\] \(2 runs\) +bound 10 MB: held'
    run env KVR_BOUND_SETTINGS_MEMORY_MB=1 KVR_BOUND_SERVER_MS=600 "$scripts/measure-large-settings" "$work/build/kvrconfig" 2
    expect "measure-large-settings, bounds missed" 1 'clean settings, the server reached .* bound 600 ms: held' \
        'large settings, the server reached .* bound 600 ms: fails' 'more memory .* bound 1 MB: fails' \
        '^2 failure\(s\)'
fi

if [ "$group" = nothing ]; then
    # --- Runs that measured nothing fail with their cause --------------------------------------------
    # No page rows: the pages benchmark ran nothing (an empty file, or its header only).
    for pages in empty header; do
        kept_copy
        if [ "$pages" = header ]; then csv_header '"first_ms","worst_ms"' >"$input/pages.csv"; else : >"$input/pages.csv"; fi
        run env KVR_BOUND_PAGE_LATER_MS=20 "$scripts/measure-figures" "$work/build" 3
        expect "measure-figures, pages.csv $pages" 1 '^  fails: no page rows: the pages benchmark measured nothing$' '^1 failure\(s\)'
    done
    # Fewer page rows than the benchmark defines (a run cut short, a filter), or rows that do not
    # say how many it defines: the pages were not all measured.
    while IFS='|' read -r case cut expected; do
        kept_copy
        sed -i "$cut" "$input/pages.csv"
        run env KVR_BOUND_PAGE_LATER_MS=20 "$scripts/measure-figures" "$work/build" 3
        expect "measure-figures, $case" 1 "^  fails: $expected\$" '^1 failure\(s\)'
    done <<'CASES'
one page of two|/source tree/d|1 of the 2 page rows the pages benchmark defines were measured
rows without their count|s/,2$//;s/,"rows"$//|the page rows do not say how many rows the pages benchmark defines
rows that disagree|5s/,2$/,3/|the page rows disagree on how many rows the pages benchmark defines: 2 3
CASES
    # Idle runs whose server heard no device, or one only, or which say nothing of the devices: left
    # out, each failing with its cause, and the figures fail for want of runs.
    printf '%s\n' "1 8.1 1.6 3.1 1.3 0.0 0.0 0" "2 8.5 1.7 5.4 1.2 0.1 0.0 2" "3 7.9 1.5 5.1 1.4 0.0 0.0 1" "4 8.0 1.5 5.0 1.3 0.0 0.0" \
        >"$input/idle.txt"
    run "$scripts/measure-idle" "$work/build" 4
    expect "measure-idle, runs without the devices" 1 \
        '^  fails: run 1: the server heard 0 of the 2 devices; its figures are left out$' \
        '^  fails: run 3: the server heard 1 of the 2 devices' '^  fails: run 4: no count of the devices its server heard' \
        'server cpu ms/s +1\.2 \[1\.2-1\.2\] \(1 run\) +bound 2: fails: 1 of 4 runs' '^9 failure\(s\)'
    # The ends of the round trip on shared cores.
    kept_copy
    sed -i 's/,ms,,,,,,1,1000,1.00,/,ms,,,,,,0,1000,1.00,/' "$input/rpcpath.csv"
    run env KVR_BOUND_PAGE_LATER_MS=20 "$scripts/measure-figures" "$work/build" 3
    expect "measure-figures, shared cores" 1 "^  fails: the round trip's ends shared cores in 1 of 3 runs"
fi

if [ "$group" = fewer ]; then
    # --- Fewer runs than asked for fail, in every script; an error row is no run -----------------------
    kept_copy
    run env KVR_BOUND_PAGE_LATER_MS=20 "$scripts/measure-figures" "$work/build" 4
    expect "measure-figures, 3 runs of 4" 1 'round trip / two bare hops +1\.2 \[1\.1-1\.3\] \(3 runs\) +bound 1\.35: fails: 3 of 4 runs' \
        "window's image write / its round trips .* \\(3 runs\\) +bound 1\\.10: fails: 3 of 4 runs" \
        '^\| page: Logic Functions \| 60 \[40-120\] \(3 runs\) fails: 3 of 4 runs \|' \
        '^fails: round trip / two bare hops: 3 of 4 runs measured$' \
        'program wakeups/s +8\.1 \[7\.9-8\.4\] \(3 runs\) +bound 20: fails: 3 of 4 runs'
    echo '"BM_RpcPath/iterations:1/manual_time",1,0,0,ms,,,,true,"a round trip went wrong",,,,,,,' >>"$input/rpcpath.csv"
    run env KVR_BOUND_PAGE_LATER_MS=20 "$scripts/measure-figures" "$work/build" 4
    expect "measure-figures, an error row" 1 'round trip / two bare hops .* \(3 runs\) +bound 1\.35: fails: 3 of 4 runs' \
        '^  fails: a run of BM_RpcPath: a round trip went wrong$'
    run "$scripts/measure-first-start" "$work/build/kvrconfig" 3
    expect "measure-first-start, 2 runs of 3" 1 'main window shown, offscreen .* \(2 runs\) +bound 500 ms: fails: 2 of 3 runs' \
        "first Expose, X display .* fails: 2 of 3 runs"
    run "$scripts/measure-large-settings" "$work/build/kvrconfig" 3
    expect "measure-large-settings, 2 runs of 3" 1 'clean settings, the project opened .* fails: 2 of 3 runs' \
        'more memory with the large file, MB .* fails: 2 of 3 runs'
    # A memory that was not measured (no GNU time) is no run of the memory figure.
    sed -i 's/ 4[0-9]$/ 0/' "$input/large-settings.txt"
    run "$scripts/measure-large-settings" "$work/build/kvrconfig" 2
    expect "measure-large-settings, no memory" 1 'more memory with the large file, MB +none \(0 runs\) +bound 10 MB: fails: no run'
    printf '%s\n' "1 8.1 1.6 5.2 1.3 0.0 0.0 2" "2 8.5 1.7 5.4 1.2 0.1 0.0 2" >"$input/idle.txt"
    run "$scripts/measure-idle" "$work/build" 3
    expect "measure-idle, 2 runs of 3" 1 'program cpu ms/s .* \(2 runs\) +bound 2: fails: 2 of 3 runs'
fi

if [ "$group" = measuring ]; then
    # --- The scripts measuring, on stand-ins of the programs (no figure timed) -----------------------
    # Stand-ins in a build folder of the bench preset's layout: the benchmarks write a row a
    # repetition, none under a filter (as Google Benchmark does); the emulator cannot listen (its
    # address taken) or listens and broadcasts to nobody the server hears; the program starts a
    # "server" (itself) as the real one does, that has heard no device.
    build=$work/build
    mkdir -p "$build/bench" "$build/src/app" "$build/tools/rurez" "$build/tools/devemu"
    stand_in() {
        printf '#!/bin/bash\n%s\n' "$2" >"$build/$1"
        chmod +x "$build/$1"
    }
    for bench in rpcpath windowtransfer pages; do
        stand_in "bench/bench_$bench" "
    n=\${1#--benchmark_repetitions=}
    [ -z \"\${BENCHMARK_FILTER:-}\" ] || exit 0
    head -n1 '$work/in/$bench.csv'
    for _ in \$(seq 1 \$n); do sed -n 2p '$work/in/$bench.csv'; done"
    done
    stand_in tools/rurez/rurez 'exec sleep 600'
    stand_in bench/idle_floor 'exec sleep 600'
    stand_in bench/idle_devices 'echo "0 devices"'
    stand_in src/app/kvrconfig 'mkdir -p "$XDG_RUNTIME_DIR/kvr" && echo $$ >"$XDG_RUNTIME_DIR/kvr/rurez.lock" && exec sleep 600'
    taken='echo "devemu: cannot listen on 127.0.77.2" >&2; exit 64'
    # Whatever cores this test may use: the scripts' own defaults name cores a small machine lacks.
    cores=$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)
    export KVR_FIGURES_CORES=$cores KVR_FIGURES_PAGES_CORE=$cores KVR_IDLE_CORES=$cores KVR_IDLE_EMULATOR_CORE=$cores
    # What else runs on this machine's cores is none of these cases' verdict, but for the one
    # that makes another process run there.
    export KVR_BOUND_OTHER_CPU_PERCENT=1e9
    live() { out=$("$@" 2>&1) status=$?; }

    stand_in tools/devemu/devemu "$taken"
    live env BENCHMARK_FILTER=nothing KVR_BENCH_SAMPLES=1 QT_QPA_PLATFORM=offscreen "$scripts/measure-figures" "$build" 2
    expect "measure-figures under BENCHMARK_FILTER, the emulator's address taken" 1 \
        '^  load before +[0-9.]+ [0-9.]+ [0-9.]+ \(1, 5, 15 min\) on [0-9]+ processors$' \
        '^  fails: BENCHMARK_FILTER=nothing is set: it changes what runs$' \
        '^  fails: KVR_BENCH_SAMPLES=1 is set: it changes what runs$' \
        'round trip / two bare hops +none \(0 runs\) +bound 1\.35: fails: no run' \
        "window's image write / its round trips +none \\(0 runs\\) +bound 1\\.10: fails: no run" \
        '^  fails: no page rows: the pages benchmark measured nothing$' \
        '^  fails: run 1: the emulator did not say "devemu ready": devemu: cannot listen on 127\.0\.77\.2$' \
        '^  fails: run 2: the emulator did not say' \
        'program wakeups/s +none \(0 runs\) +bound 20: fails: no run' '^  load after '
    [ "$(tail -n1 <<<"$out")" = "13 failure(s): the figures do not stand" ] || fail "measure-figures, the failures: last line $(tail -n1 <<<"$out")"

    # A busy loop on a measured core, none of the benchmark's, named by its program (its main
    # thread's name), not by the thread that spins: the round trip's stand-in ends only once the
    # loop has run since it began.
    core=${cores%%[,-]*}
    taskset -c "$core" python3 -c '
import threading
def name(text):
    with open("/proc/self/task/%d/comm" % threading.get_native_id(), "w") as comm:
        comm.write(text)
def spin():
    name("QThread")
    while True:
        pass
def wait():
    name("QThread")
    threading.Event().wait()
name("busy-loop")
for _ in range(4):
    threading.Thread(target=wait, daemon=True).start()
threading.Thread(target=spin, daemon=True).start()
threading.Event().wait()' &
    loop=$!
    # Named, and its threads started.
    for _ in $(seq 1 500); do [ "$(ls /proc/$loop/task 2>/dev/null | wc -l)" -ge 6 ] && break; sleep 0.01; done
    stand_in bench/bench_rpcpath "
    ran() { cat /proc/$loop/task/*/schedstat | awk '{ s += \$1 } END { print s }'; }
    began=\$(ran)
    while [ \"\$(ran)\" = \"\$began\" ]; do sleep 0.01; done"
    live env KVR_FIGURES_CORES="$core" KVR_BOUND_OTHER_CPU_PERCENT=0 QT_QPA_PLATFORM=offscreen "$scripts/measure-figures" "$build" 1
    kill "$loop"
    wait "$loop" 2>/dev/null
    expect "measure-figures, a busy loop on a measured core" 1 \
        "^  fails: busy-loop \\(process $loop\\) ran [0-9]+ ms on cores $core \\([0-9.]+% of the [0-9]+ ms bench_rpcpath took\\)$"

    # Short processes one after another on a measured core, none alive long enough to be seen by
    # itself: the core's own busy time tells them, beyond what the benchmark used there.
    printf '#!/bin/bash\nwhile :; do bash -c "for ((i = 0; i < 5000; ++i)); do :; done"; echo >>"%s"; done\n' \
        "$work/short-done" >"$work/short-loop" && chmod +x "$work/short-loop"
    taskset -c "$core" "$work/short-loop" &
    loop=$!
    stand_in bench/bench_rpcpath "
    finished() { cat '$work/short-done' 2>/dev/null | wc -l; }
    began=\$(finished)
    while [ \"\$(finished)\" -lt \$((began + 20)) ]; do sleep 0.01; done"
    live env KVR_FIGURES_CORES="$core" KVR_BOUND_OTHER_CPU_PERCENT=5 QT_QPA_PLATFORM=offscreen "$scripts/measure-figures" "$build" 1
    kill "$loop"
    wait "$loop" 2>/dev/null
    expect "measure-figures, short processes on a measured core" 1 \
        "^  fails: cores $core were busy [0-9]+ ms in the [0-9]+ ms bench_rpcpath took, the measured processes [0-9]+ ms of it \\([0-9]+ ms by those still running, [0-9]+ ms by those that ended: [^)]*\\): [0-9]+ ms \\([0-9.]+%\\) went to others \\((seen there: .*; )?[0-9]+ ms by no process seen there"

    # The variables that measure-idle sets itself for its runs are none of the environment's doing.
    stand_in tools/devemu/devemu 'echo "devemu ready"; exec cat >/dev/null'
    live env KVR_CONFIG_DIR="$work/elsewhere" QT_QPA_PLATFORM=offscreen "$scripts/measure-idle" "$build" 1 1
    expect "measure-idle, no device heard" 1 'environment +no variable set that changes what runs' \
        '^  fails: run 1: the server heard 0 of the 2 devices; its figures are left out$' \
        'server wakeups/s +none \(0 runs\) +bound 20: fails: no run'
    # A program that ended before the end of its window: the run fails with its cause, whatever
    # its figures came to.
    stand_in src/app/kvrconfig 'mkdir -p "$XDG_RUNTIME_DIR/kvr"; sleep 600 & echo $! >"$XDG_RUNTIME_DIR/kvr/rurez.lock"; echo "gave up"; exit 3'
    live env QT_QPA_PLATFORM=offscreen "$scripts/measure-idle" "$build" 1 1
    expect "measure-idle, the program ended" 1 \
        '^  fails: run 1: not alive at the end of its window: the program \(process [0-9]+\) ended: gave up; its figures are left out$' \
        'program wakeups/s +none \(0 runs\) +bound 20: fails: no run'

    # Starts under taskset name the cores they were given.
    allowed=$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)
    if [ "$allowed" != "$core" ]; then
        live taskset -c "$core" "$scripts/measure-large-settings" "$build/src/app/kvrconfig" 1 1
        expect "measure-large-settings under taskset" 1 "^  cores +$core \\(the cores this script was given\\)$" \
            "^  load before .* on $(getconf _NPROCESSORS_ONLN) processors$"
    fi
fi

if [ "$group" = arguments ]; then
    # --- RUNS that is no count of runs: refused with why before anything is measured -------------
    # The scripts take their turns at the values (they share the rule), each with runs kept to
    # judge, so that one that took the value would end at once too.
    scripts_in_turn=(measure-figures measure-idle measure-first-start measure-large-settings)
    long=$(printf '9%.0s' $(seq 1 5000))
    turn=0
    while IFS='|' read -r value why; do
        [ "$value" = LONG ] && value=$long && why="$long is out of its range, from 1 to 1000"
        script=${scripts_in_turn[turn++ % ${#scripts_in_turn[@]}]}
        said=$(KVR_FIGURES_INPUT="$input" "$scripts/$script" "$work/build" "$value" 2>"$work/stderr") status=$?
        out=$(cat "$work/stderr")
        expect "$script, RUNS '${value:0:20}'" 64 "^$script: RUNS $(sed 's/[][\.*^$]/\\&/g' <<<"$why")\$" "^usage: $script \\["
        [ -z "$said" ] || fail "$script, RUNS '${value:0:20}': measured before refusing:"$'\n'"$said"
    done <<'CASES'
x|"x" is not a number
10x|"10x" is not a number
 |" " is not a number
=|"=" is not a number
1.5|"1.5" is not a number
-|"-" is not a number
|"" is not a number
-5|-5 is out of its range, from 1 to 1000
0|0 is out of its range, from 1 to 1000
1001|1001 is out of its range, from 1 to 1000
99999999999|99999999999 is out of its range, from 1 to 1000
LONG|
CASES
    # A count within the range is taken as the number it is.
    run "$scripts/measure-idle" "$work/build" 03
    expect "measure-idle, RUNS 03" 0 'program wakeups/s +8\.1 \[7\.9-8\.5\] \(3 runs\)$'

    # --- Every other value a script is given, by the same rule: refused with why before anything
    # starts. Runs kept are judged (so that a script that took the value would end at once too),
    # but for the cores, which are judged only where something is to run on them: the scripts run
    # on one core of this test's then, and the core after it is one they may not run on.
    core=$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)
    core=${core%%[,-]*}
    while IFS='|' read -r script kept setting args why; do
        setting=${setting//@other/$((core + 1))} setting=${setting//@core/$core}
        why=${why//@other/$((core + 1))} why=${why//@core/$core}
        # shellcheck disable=SC2086 # the settings and the arguments are words
        said=$(env ${kept:+KVR_FIGURES_INPUT="$input"} $setting timeout 20 taskset -c "$core" \
            "$scripts/$script" "$work/build" $args 2>"$work/stderr") status=$?
        out=$(cat "$work/stderr")
        expect "$script, ${setting:+$setting }$args" 64 "^$script: $(sed 's/[][\.*^$()]/\\&/g' <<<"$why")\$" "^usage: $script \\["
        [ -z "$said" ] || fail "$script, ${setting:+$setting }$args: measured before refusing:"$'\n'"$said"
    done <<'CASES'
measure-large-settings|kept||1 x|SIZE_MB "x" is not a number
measure-large-settings|kept||1 2.5|SIZE_MB "2.5" is not a number
measure-large-settings|kept||1 -1|SIZE_MB -1 is out of its range, from 1 to 1000
measure-large-settings|kept||1 0|SIZE_MB 0 is out of its range, from 1 to 1000
measure-large-settings|kept||1 99999|SIZE_MB 99999 is out of its range, from 1 to 1000
measure-idle|kept||1 x|SECONDS "x" is not a number
measure-idle|kept||1 0|SECONDS 0 is out of its range, from 1 to 3600
measure-idle|kept||1 99999|SECONDS 99999 is out of its range, from 1 to 3600
measure-idle|kept|KVR_BOUND_IDLE_WAKEUPS=x|1|KVR_BOUND_IDLE_WAKEUPS "x" is not a number of 0 or more
measure-first-start|kept|KVR_BOUND_WINDOW_MS=-1|1|KVR_BOUND_WINDOW_MS "-1" is not a number of 0 or more
measure-large-settings|kept|KVR_BOUND_SETTINGS_MEMORY_MB=|1 1|KVR_BOUND_SETTINGS_MEMORY_MB "" is not a number of 0 or more
measure-idle||KVR_IDLE_CORES=x|1 1|KVR_IDLE_CORES "x" is not a list of cores (such as 6,7 or 5-7)
measure-idle||KVR_IDLE_CORES=@other|1 1|KVR_IDLE_CORES @other names core @other, which this script may not run on (it may on @core)
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core-@other|1 1|KVR_IDLE_EMULATOR_CORE @core-@other names core @other, which this script may not run on (it may on @core)
measure-idle||KVR_IDLE_CORES=@other-@core|1 1|KVR_IDLE_CORES @other-@core names the cores @other-@core backwards
measure-figures||KVR_FIGURES_CORES=6,|1|KVR_FIGURES_CORES "6," is not a list of cores (such as 6,7 or 5-7)
measure-idle||KVR_IDLE_CORES=|1 1|KVR_IDLE_CORES "" is not a list of cores (such as 6,7 or 5-7)
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_UDP_PORT=x|1 1|KVR_IDLE_UDP_PORT "x" is not a number
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_UDP_PORT=0|1 1|KVR_IDLE_UDP_PORT 0 is out of its range, from 1 to 65535
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_UDP_PORT=-1|1 1|KVR_IDLE_UDP_PORT -1 is out of its range, from 1 to 65535
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_UDP_PORT=99999|1 1|KVR_IDLE_UDP_PORT 99999 is out of its range, from 1 to 65535
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_UDP_PORT=|1 1|KVR_IDLE_UDP_PORT "" is not a number
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_NET=x|1 1|KVR_IDLE_NET "x" is not a loopback network (127.B.C)
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_NET=0|1 1|KVR_IDLE_NET "0" is not a loopback network (127.B.C)
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_NET=-1|1 1|KVR_IDLE_NET "-1" is not a loopback network (127.B.C)
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_NET=99999|1 1|KVR_IDLE_NET "99999" is not a loopback network (127.B.C)
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_NET=10.0.77|1 1|KVR_IDLE_NET "10.0.77" is not a loopback network (127.B.C)
measure-idle||KVR_IDLE_CORES=@core KVR_IDLE_EMULATOR_CORE=@core KVR_IDLE_NET=127.0.256|1 1|KVR_IDLE_NET 127.0.256 has a part out of its range, from 0 to 255
CASES
    # An empty SECONDS or SIZE_MB is no number either, not the default.
    for case in measure-idle:SECONDS measure-large-settings:SIZE_MB; do
        script=${case%:*} name=${case#*:}
        said=$(KVR_FIGURES_INPUT="$input" "$scripts/$script" "$work/build" 1 "" 2>"$work/stderr") status=$?
        out=$(cat "$work/stderr")
        expect "$script, $name ''" 64 "^$script: $name \"\" is not a number\$"
        [ -z "$said" ] || fail "$script, $name '': measured before refusing:"$'\n'"$said"
    done
    # Runs kept in a folder that is not there, an empty name, or a folder without the runs the
    # script judges: refused before anything is judged.
    mkdir -p "$work/no-runs"
    for script in measure-figures measure-idle measure-first-start measure-large-settings; do
        while IFS='|' read -r folder why; do
            said=$(KVR_FIGURES_INPUT="$folder" "$scripts/$script" "$work/build" 1 2>"$work/stderr") status=$?
            out=$(cat "$work/stderr")
            expect "$script, KVR_FIGURES_INPUT '$folder'" 64 "^$script: KVR_FIGURES_INPUT $(sed 's/[][\.*^$()]/\\&/g' <<<"$why")"
            [ -z "$said" ] || fail "$script, KVR_FIGURES_INPUT '$folder': judged before refusing:"$'\n'"$said"
        done <<CASES
$work/missing|"$work/missing" is not a folder
|"" is not a folder
$work/no-runs|$work/no-runs holds no runs kept in
CASES
    done
    # The failures file of a calling script that is none (an empty name, a file elsewhere, one
    # that is not there): refused before anything is judged, the file named left as it was.
    tmp=${TMPDIR:-/tmp}
    echo "kept" >"$work/failures"
    for script in measure-figures measure-idle measure-first-start measure-large-settings; do
        while IFS='|' read -r file why; do
            said=$(KVR_FIGURES_FAILURES="$file" KVR_FIGURES_INPUT="$input" "$scripts/$script" "$work/build" 1 2>"$work/stderr") status=$?
            out=$(cat "$work/stderr")
            expect "$script, KVR_FIGURES_FAILURES '$file'" 64 "^$script: KVR_FIGURES_FAILURES $(sed 's/[][\.*^$()]/\\&/g' <<<"$why")\$"
            [ -z "$said" ] || fail "$script, KVR_FIGURES_FAILURES '$file': judged before refusing:"$'\n'"$said"
        done <<CASES
|"" is not the failures file of a calling measure script ($tmp/figures.XXXXXX)
$work/failures|"$work/failures" is not the failures file of a calling measure script ($tmp/figures.XXXXXX)
$tmp/figures.absent|$tmp/figures.absent is no regular file of this user that can be written
CASES
    done
    [ "$(cat "$work/failures")" = kept ] || fail "KVR_FIGURES_FAILURES: a refused file was written"

    # Values within their ranges are taken as the numbers they are.
    run env KVR_BOUND_SETTINGS_MEMORY_MB=1e9 "$scripts/measure-large-settings" "$work/build" 2 0050
    expect "measure-large-settings, SIZE_MB 0050 and a bound of 1e9" 0 'peak memory, 50 MB settings' \
        'more memory with the large file, MB .* bound 1e9 MB: held'
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
