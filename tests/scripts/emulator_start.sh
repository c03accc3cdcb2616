#!/bin/sh
# The scripts' start of the printer emulator (scripts/lib/emulator.sh): the
# real emulator is waited for until its link and control socket are there;
# an emulator that refuses its options, and a program that never makes its
# line, each end the wait with a message that says which, within the bound,
# and leave nothing running.
# Usage: emulator_start.sh SOURCE_DIR PRINTER_EMULATOR
set -eu
src=$(cd "$1" && pwd)
emulator=$2
. "$src/scripts/lib/processes.sh"
. "$src/scripts/lib/emulator.sh"
cleanup_start
temp_dir work
. "$src/tests/support/checks.sh"

# The real emulator: ready once start_emulator returns.
if start_emulator "$emulator" --link "$work/line" --control "$work/control" >"$work/out" 2>&1; then
    [ -e "$work/line" ] || fail "no line once the start returned"
    [ -S "$work/control" ] || fail "no control socket once the start returned"
    process_runs "$emulator_pid" || fail "the emulator does not run"
    kill "$emulator_pid"
    wait "$emulator_pid" || fail "the emulator ended with status $? on SIGTERM"
    untrack_process "$emulator_pid"
else
    cat "$work/out"
    fail "the real emulator did not start"
fi

# A program that runs for a minute and makes no line.
printf '#!/bin/sh\nexec sleep 60\n' >"$work/no-line"
chmod +x "$work/no-line"

# CASE|COMMAND|WAIT (s)|A FIXED STRING OF THE MESSAGE
while IFS='|' read -r name command wait message; do
    started=$(date +%s)
    status=0
    # shellcheck disable=SC2086
    emulator_wait=$wait start_emulator $command --link "$work/$name" 2>"$work/$name.err" || status=$?
    took=$(($(date +%s) - started))
    if [ "$status" -eq 0 ]; then
        fail "$name: the start succeeded"
    elif ! grep -qF -- "$message" "$work/$name.err"; then
        fail "$name: no \"$message\" in: $(cat "$work/$name.err")"
    elif [ "$took" -ge 50 ]; then
        fail "$name: the wait took $took s: as long as the program ran, not $wait s"
    fi
    [ -z "$emulator_pid" ] || ! process_runs "$emulator_pid" || kill "$emulator_pid"
done <<CASES
refused option|$emulator --baud 1234|10|the printer emulator ended (status 2) before its line was ready
no line made|$work/no-line|1|the printer emulator made no line at $work/no line made within 1 s
CASES

verdict
