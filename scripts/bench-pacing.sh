#!/bin/sh
# How late the paced printer emulator sends the last byte of each reply, the
# byte that decides when the client can go on: library-rate (status requests
# through the printer-link library in a plain loop) against
# `printer-emulator --pace BAUD`, while `perf record` takes the emulator's
# system calls. A status request and its reply are 9 bytes each, so the last
# reply byte is due 18 byte times after the emulator has read the request.
# Prints library-rate's rate, the line's, and how late that byte was written
# (percentiles, in microseconds). Needs perf and the right to trace another
# process (root, or kernel.perf_event_paranoid at most 1).
# Usage: scripts/bench-pacing.sh [BAUD [REQUESTS [EMULATOR]]]
# EMULATOR (default build/bin/printer-emulator) may be an earlier build's.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/emulator.sh
baud=${1:-115200}
requests=${2:-2000}
cmake --build build -j2 --target library-rate printer-emulator >/dev/null
rate=$(pwd)/build/bin/library-rate
emulator=${3:-$(pwd)/build/bin/printer-emulator}

cleanup_start
temp_dir work
# The library's port 2.
com2=$work/com2
start_emulator "$emulator" --pace "$baud" --link "$com2" >"$work/emulator.out" \
    2>"$work/emulator.err" || { cat "$work/emulator.err" >&2; exit 1; }

run_tracked perf record -q -o "$work/perf.data" -e raw_syscalls:sys_enter -e raw_syscalls:sys_exit \
    -p "$emulator_pid" -- env KESTRANE_COM2="$com2" "$rate" 2 "$baud" "$requests" \
    >"$work/rate.out" 2>"$work/perf.err" || { cat "$work/rate.out" "$work/perf.err"; exit 1; }
cat "$work/rate.out"
awk -v baud="$baud" 'BEGIN { printf "the line allows %.1f req/s\n", baud / 180 }'

# A read of 9 bytes is a request; the ninth write after it is the reply's last byte.
perf script -i "$work/perf.data" -F time,event,trace 2>/dev/null | awk -v baud="$baud" '
    { sub(":", "", $1) }
    $2 == "raw_syscalls:sys_exit:" && $4 == 0 && $6 == 9 { read_at = $1; writes = 0; next }
    $2 == "raw_syscalls:sys_enter:" && $4 == 1 && read_at != "" {
        if (++writes == 9) { printf "%.1f\n", ($1 - read_at - 18 * 10 / baud) * 1e6; read_at = "" }
    }' | sort -g >"$work/late"
awk '{ v[NR] = $1 } $1 > 50 { late++ } END {
    if (NR == 0) { print "no reply seen"; exit 1 }
    printf "last reply byte, %d replies: late by p10 %.1f, p50 %.1f, p90 %.1f, max %.1f us;" \
           " %d (%.1f %%) more than 50 us late\n",
           NR, v[int(NR * 0.1) + 1], v[int(NR * 0.5) + 1], v[int(NR * 0.9) + 1], v[NR],
           late, 100 * late / NR
}' "$work/late"
