#!/bin/sh
# parag-burnin.exe under Wine against two Linux printer emulators on the
# prefix's COM5 and COM6, one with faults drawn from a seed, and COM9 with no
# printer at all: every count of report.json equal to its emulator's tally,
# the port without a printer failed with the library's open failure, the
# report read as its users read it (check_report.py), and a usage error.
# Usage: burnin_wine.sh PARAG-BURNIN.EXE PRINTER-EMULATOR CHECK_REPORT.PY SCHEMA
set -eu
burnin=$1
emulator=$2
checker=$3
schema=$4
dir=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6"
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "burnin_wine: $*" >&2
    exit 1
}

rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6" "$WINEPREFIX/dosdevices/com9"
"$emulator" --link "$WINEPREFIX/dosdevices/com5" >"$dir/e5.out" 2>"$dir/e5.err" &
pids="$pids $!"
e5=$!
"$emulator" --link "$WINEPREFIX/dosdevices/com6" --seed 4 --nak-rate 0.05 --corrupt-rate 0.05 \
    --silent-rate 0.01 --garbage-rate 0.05 >"$dir/e6.out" 2>"$dir/e6.err" &
pids="$pids $!"
e6=$!
for _ in $(seq 100); do
    [ -e "$WINEPREFIX/dosdevices/com5" ] && [ -e "$WINEPREFIX/dosdevices/com6" ] && break
    sleep 0.1
done

status=0
wine "$burnin" --requests 300 --report "Z:$dir/raport" 5 6 9 >"$dir/run.out" 2>"$dir/run.err" ||
    status=$?
cat "$dir/run.out"
[ "$status" = 1 ] || fail "exit status $status, not 1 (COM9 has no printer)"
kill -TERM "$e5" "$e6"
wait "$e5" "$e6" || true
pids=""

python3 "$checker" "$dir/raport" "$schema" >"$dir/fields" || fail "the report was refused"
field() {
    sed -n "s/^$1=//p" "$dir/fields"
}
# A count of the emulator's last tally line.
tally() {
    grep '^tally:' "$dir/e$1.err" | tail -n 1 | tr ' ' '\n' | sed -n "s/^$2=//p"
}
for port in 5 6; do
    [ "$(field "port.$port.device")" = "\\\\.\\COM$port" ] ||
        fail "port $port: device $(field "port.$port.device")"
    [ "$(field "port.$port.requests")" = "$(tally $port requests)" ] || fail "port $port: requests"
    [ "$(field "port.$port.requests")" = 300 ] || fail "port $port: not 300 requests"
    [ "$(field "port.$port.positive")" = "$(tally $port clean)" ] || fail "port $port: positive"
    [ "$(field "port.$port.naks")" = "$(tally $port nak)" ] || fail "port $port: naks"
    [ "$(field "port.$port.bad_answers")" = "$(tally $port broken)" ] ||
        fail "port $port: bad answers"
    timeouts=$(($(tally $port silent) + $(tally $port unwritten) + $(tally $port cut-off)))
    [ "$(field "port.$port.receive_timeouts")" = "$timeouts" ] || fail "port $port: time-outs"
    [ "$(field "port.$port.other_errors")" = 0 ] || fail "port $port: other errors"
    [ "$(field "port.$port.verdict")" = passed ] || fail "port $port: not passed"
done
[ "$(tally 6 nak)" -gt 0 ] && [ "$(tally 6 broken)" -gt 0 ] && [ "$(tally 6 silent)" -gt 0 ] ||
    fail "the faults did not happen"
[ "$(field port.9.verdict)" = failed ] || fail "COM9 without a printer passed"
[ "$(field port.9.open_result)" = 4 ] || fail "COM9: open result $(field port.9.open_result)"
[ "$(field port.9.requests)" = 0 ] || fail "COM9 ran requests"

status=0
wine "$burnin" --duration 10x --report "Z:$dir/other" 5 >/dev/null 2>"$dir/usage.err" || status=$?
[ "$status" = 2 ] || fail "a bad duration: exit status $status, not 2"
grep -q "niepoprawny czas --duration 10x" "$dir/usage.err" || fail "a bad duration: $(cat "$dir/usage.err")"
[ ! -e "$dir/other" ] || fail "a usage error made the report folder"
echo "burnin_wine: ok"
