#!/bin/sh
# replay-memory: how much memory and time printer-emulator --replay takes to
# read a trace, against the trace's size. Prints one line per kind of trace:
# its size, the emulator's peak resident memory once the trace is read
# (VmHWM), the same for an empty trace (the program itself), the factor of
# the difference to the size, and the time to read it.
# Usage: bench/replay_memory.sh PRINTER_EMULATOR [MEGABYTES]
set -eu
emulator=$1
megabytes=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

header='kestrane-trace 1'
start='2026-12-16T06:52:01.123Z exchange port=1 sequence=91 mode=2 request=02015B02000019BE03 sent=0'

# A trace of about MEGABYTES of exchange lines, each with received=$1.
make_trace() {
    awk -v header="$header" -v line="$start received=$1 result=0 ms=9" \
        -v bytes=$((megabytes * 1000000)) \
        'BEGIN { print header; n = int(bytes / (length(line) + 1)); for (i = 0; i < n; i++) print line }'
}

# Peak memory (kB) once the trace is read, and the seconds it took.
measure() {
    "$emulator" --replay "$1" >/dev/null 2>"$work/err" &
    pid=$!
    begun=$(date +%s.%N)
    while ! grep -q "exchanges from" "$work/err"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            cat "$work/err" >&2
            exit 1
        fi
        sleep 0.05
    done
    ended=$(date +%s.%N)
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$peak $(awk -v a="$begun" -v b="$ended" 'BEGIN { printf "%.1f", b - a }')"
}

echo "$header" >"$work/empty.trace"
set -- $(measure "$work/empty.trace")
base=$1

reads=$(awk 'BEGIN { for (i = 0; i < 40; i++) printf "%s%d:06", (i ? "," : ""), i }')
one=$(awk 'BEGIN { printf "9:0601"; for (i = 0; i < 250; i++) printf "41"; printf "A1B203" }')
for kind in "tiny-reads:$reads" "one-read:$one" "no-reads:-"; do
    name=${kind%%:*}
    make_trace "${kind#*:}" >"$work/$name.trace"
    size=$(stat -c %s "$work/$name.trace")
    set -- $(measure "$work/$name.trace")
    factor=$(awk -v peak="$1" -v base="$base" -v size="$size" \
        'BEGIN { printf "%.2f", (peak - base) * 1024 / size }')
    echo "$name: trace $((size / 1000000)) MB, peak $(($1 / 1024)) MiB" \
        "(empty trace $((base / 1024)) MiB), factor $factor, read in $2 s"
done
