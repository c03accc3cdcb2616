#!/bin/sh
# The Windows line of the throughput benchmark: the printer-link library as
# kestrane.dll under Wine and as libkestrane.so natively, each in a plain loop
# of status requests (bench/library_rate) against the printer emulator pacing
# its line at 9600 and 115200 baud, in alternating rounds on the same line.
# Usage: scripts/bench-windows.sh [ROUNDS [REQUESTS_AT_9600 [REQUESTS_AT_115200]]]
# Run scripts/test.sh (or the native build and scripts/test-windows.sh) first.
# Ctrl-C or SIGTERM ends the emulator and the Wine server, like the end.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/emulator.sh
. scripts/lib/utf8-locale.sh
use_utf8_locale
root=$(pwd)
rounds=${1:-3}
requests_9600=${2:-300}
requests_115200=${3:-3000}

cmake --build build -j"$(nproc)" --target library-rate printer-emulator >/dev/null
cmake --build build-windows -j"$(nproc)" --target library-rate >/dev/null
native=$root/build/bin/library-rate
windows=$root/build-windows/bin/library-rate.exe
emulator=$root/build/bin/printer-emulator

export WINEPREFIX="$root/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# The Wine server detaches from the script: wineserver -k ends this prefix's.
cleanup_first() { wineserver -k 2>/dev/null || true; }
cleanup_start
temp_dir work
mkdir -p "$WINEPREFIX"
# A server a broken earlier run left behind would refuse a second one.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p >"$work/wineserver.log" 2>&1
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >"$work/wineboot.log" 2>&1

# The rate field of library-rate's line in file $1.
rate_of() {
    awk '$1 == "requests" && $7 == "rate" { print $8 }' "$1"
}

for baud in 9600 115200; do
    if [ "$baud" = 9600 ]; then requests=$requests_9600; else requests=$requests_115200; fi
    # Wine's COM2, and the native library's port 2 through KESTRANE_COM2.
    com2=$WINEPREFIX/dosdevices/com2
    start_emulator "$emulator" --pace "$baud" --link "$com2" >"$work/emulator-$baud.out" 2>&1 ||
        { cat "$work/emulator-$baud.out" >&2; exit 1; }

    # One request and its answer are 9 + 9 bytes of 10 bits (8N1).
    line=$(awk -v b="$baud" 'BEGIN { printf "%.2f", b / (10 * 18) }')
    echo "paced $baud baud, $requests requests a side and round; the line allows $line req/s"
    linux_sum=0
    windows_sum=0
    round=1
    while [ "$round" -le "$rounds" ]; do
        run_tracked env KESTRANE_COM2="$com2" "$native" 2 "$baud" "$requests" \
            >"$work/native.out" 2>&1 || { cat "$work/native.out"; exit 1; }
        run_tracked wine "$windows" 2 "$baud" "$requests" >"$work/windows.out" 2>&1 ||
            { cat "$work/windows.out"; exit 1; }
        linux_rate=$(rate_of "$work/native.out")
        windows_rate=$(rate_of "$work/windows.out")
        echo "  round $round: Linux library $linux_rate req/s, Windows library under Wine $windows_rate req/s"
        linux_sum=$(awk -v s="$linux_sum" -v r="$linux_rate" 'BEGIN { print s + r }')
        windows_sum=$(awk -v s="$windows_sum" -v r="$windows_rate" 'BEGIN { print s + r }')
        round=$((round + 1))
    done
    awk -v l="$linux_sum" -v w="$windows_sum" -v n="$rounds" -v line="$line" 'BEGIN {
        printf "  Linux library:   %8.2f req/s = %.3f of the line\n", l / n, l / n / line
        printf "  Windows library: %8.2f req/s = %.3f of the line, %.3f of the Linux library\n",
               w / n, w / n / line, w / l
    }'
    kill "$emulator_pid"
    wait "$emulator_pid" 2>/dev/null || true
    untrack_process "$emulator_pid"
done
