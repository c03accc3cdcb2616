#!/bin/sh
# Cost of the library's exchange trace: library-rate (status requests through
# the printer-link library in a plain loop, bench/library_rate) against the
# unpaced printer emulator, with KESTRANE_TRACE set and without, in
# alternating rounds on one line, so that the machine's load weighs on both
# alike. Prints each round's rates and, at the end, the mean rates, the time
# tracing adds to a request and the trace's bytes per request; and the same
# from the round with the median ratio, which a slow spell of the machine in
# one round moves less than the means.
# Usage: scripts/bench-trace.sh [ROUNDS [REQUESTS] [TRACE_DIR]]
# TRACE_DIR (default: a new directory under ${TMPDIR:-/tmp}) holds the trace.
# Ctrl-C or SIGTERM ends the emulator and the benchmark and removes the trace,
# like the end.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/emulator.sh
rounds=${1:-5}
requests=${2:-20000}
cmake --build build -j2 --target library-rate printer-emulator >/dev/null
rate=$(pwd)/build/bin/library-rate
emulator=$(pwd)/build/bin/printer-emulator

cleanup_start
temp_dir work
trace_dir=${3:-$work}
temp_remove "$trace_dir/bench-trace.trace"
# The library's port 2.
com2=$work/com2
start_emulator "$emulator" --link "$com2" >"$work/emulator.out" 2>"$work/emulator.err" ||
    { cat "$work/emulator.err" >&2; exit 1; }

# The rate field of library-rate's line in file $1.
rate_of() {
    awk '$1 == "requests" && $7 == "rate" { print $8 }' "$1"
}
plain_run() {
    run_tracked env KESTRANE_COM2="$com2" "$rate" 2 9600 "$requests" >"$work/plain.out" 2>&1 ||
        { cat "$work/plain.out"; exit 1; }
}
traced_run() {
    rm -f "$trace_dir/bench-trace.trace"
    run_tracked env KESTRANE_COM2="$com2" KESTRANE_TRACE="$trace_dir/bench-trace.trace" \
        "$rate" 2 9600 "$requests" >"$work/traced.out" 2>&1 ||
        { cat "$work/traced.out"; exit 1; }
    wc -c <"$trace_dir/bench-trace.trace" >"$work/bytes"
}

echo "unpaced line, $requests status requests a side and round; trace in $trace_dir ($(stat -f -c %T "$trace_dir"))"
plain_sum=0
traced_sum=0
round=1
while [ "$round" -le "$rounds" ]; do
    # Alternate which side goes first.
    if [ $((round % 2)) -eq 1 ]; then plain_run; traced_run; else traced_run; plain_run; fi
    plain=$(rate_of "$work/plain.out")
    traced=$(rate_of "$work/traced.out")
    echo "round $round: without trace $plain req/s, with trace $traced req/s" \
        "($(awk -v p="$plain" -v t="$traced" 'BEGIN { printf "%.3f", t / p }') of it)"
    echo "$plain $traced" >>"$work/rounds"
    plain_sum=$(awk -v s="$plain_sum" -v r="$plain" 'BEGIN { print s + r }')
    traced_sum=$(awk -v s="$traced_sum" -v r="$traced" 'BEGIN { print s + r }')
    round=$((round + 1))
done
awk -v p="$plain_sum" -v t="$traced_sum" -v n="$rounds" -v b="$(cat "$work/bytes")" \
    -v r="$requests" 'BEGIN {
    p /= n; t /= n
    printf "mean: without trace %.0f req/s, with trace %.0f req/s, ratio %.3f\n", p, t, t / p
    printf "tracing adds %.1f us to a request; %.0f bytes of trace a request\n",
           1e6 / t - 1e6 / p, b / (r + 1)
}'
awk '{ print $2 / $1, $1, $2 }' "$work/rounds" | sort -g | awk -v n="$rounds" '
    NR == int((n + 1) / 2) {
        printf "median round: ratio %.3f (%.0f against %.0f req/s), tracing adds %.1f us to a request\n",
               $1, $3, $2, 1e6 / $3 - 1e6 / $2
    }'
