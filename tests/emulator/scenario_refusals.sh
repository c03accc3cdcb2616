#!/bin/sh
# A scenario file the emulator cannot carry out stops it before it serves:
# status 2 and "FILE:LINE: reason" on standard error, for each kind of error,
# the line named; nothing printed, no line opened.
# Usage: scenario_refusals.sh PRINTER_EMULATOR
set -u
emulator=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

# THE FILE (printf's escapes)|A LINE OF STANDARD ERROR, after "FILE:"
while IFS='|' read -r text message; do
    printf '%b' "$text" >"$work/rules"
    status=0
    timeout 10 "$emulator" --scenario "$work/rules" >"$work/out" 2>"$work/err" </dev/null ||
        status=$?
    check_refusal "$text" "$status" 2 "printer-emulator: $work/rules:$message" "$work/out" \
        "$work/err"
done <<'CASES'
seed 7\nseed 8\n|2: seed given twice
seed -1\n|1: seed takes a whole number from 0 to 4294967295
seed 4294967296\n|1: seed takes a whole number from 0 to 4294967295
seed\n|1: seed takes one whole number
# a comment\n\npaper many\n|3: paper takes a whole number from 0 to 1000000 of lines
paper 5\npaper 6\n|2: paper given twice
nak-rate 0.5\n|1: a rule is TRIGGER: ACTION, or seed N, or paper N
at request 0: paper-out on\n|1: at request takes a whole number from 1 to 1000000000
at request 1000000001: paper-out on\n|1: at request takes a whole number from 1 to 1000000000
at sequence 256: paper-out on\n|1: at sequence takes a whole number from 0 to 255
at sequence 6 #0: paper-out on\n|1: at sequence S #K: K takes a whole number from 1 to 1000000000
at sequence 6 2: paper-out on\n|1: at sequence S #K: K takes a whole number from 1 to 1000000000
after 86401 s: paper-out on\n|1: after takes a whole number from 0 to 86400 of seconds
after 5 min: paper-out on\n|1: unknown trigger "after 5 min" (at request K, at sequence S #K, at sequence S, after T s)
at dawn: paper-out on\n|1: unknown trigger "at dawn" (at request K, at sequence S #K, at sequence S, after T s)
at request 1:\n|1: a rule needs an action after the colon
at request 1: explode\n|1: unknown action "explode" (a control command, late MS or power-off MS)
at request 1: late\n|1: late takes a whole number from 0 to 600000 of milliseconds
at request 1: late 600001\n|1: late takes a whole number from 0 to 600000 of milliseconds
at request 1: power-off soon\n|1: power-off takes a whole number from 0 to 600000 of milliseconds
\n\nat request 1: nak-rate 7\n|3: nak-rate takes a share from 0 to 1
at request 1: paper-out maybe\n|1: paper-out takes on or off
at request 1: delay 60001\n|1: delay takes a whole number of milliseconds, 0 to 60000
at request 1: watch on\n|1: watch is for a control channel's client, not a scenario
at request 1: scenario load x\n|1: scenario is for a control channel's client, not a scenario
at request 1: paper-out on\nat request 2: silent sometimes\n|2: silent takes on or off
CASES

# A line too long, and a file too long.
awk 'BEGIN { printf "# "; for (i = 0; i < 300; i++) printf "x"; print "" }' >"$work/rules"
status=0
timeout 10 "$emulator" --scenario "$work/rules" >"$work/out" 2>"$work/err" </dev/null || status=$?
check_refusal "long line" "$status" 2 \
    "printer-emulator: $work/rules:1: line longer than 256 characters" "$work/out" "$work/err"
awk 'BEGIN { for (i = 0; i < 300; i++) print "at request " i + 1 ": paper-out on" }' >"$work/rules"
status=0
timeout 10 "$emulator" --scenario "$work/rules" >"$work/out" 2>"$work/err" </dev/null || status=$?
check_refusal "many rules" "$status" 2 \
    "printer-emulator: $work/rules:257: more than 256 rules" "$work/out" "$work/err"
awk 'BEGIN { for (i = 0; i < 700; i++) { for (j = 0; j < 99; j++) printf "#"; print "" } }' \
    >"$work/rules"
status=0
timeout 10 "$emulator" --scenario "$work/rules" >"$work/out" 2>"$work/err" </dev/null || status=$?
check_refusal "big file" "$status" 2 \
    "printer-emulator: $work/rules: longer than 65536 bytes" "$work/out" "$work/err"

# What is no file of rules: missing, a directory, a FIFO with no writer.
mkfifo "$work/fifo"
mkdir "$work/dir"
for path in "$work/missing" "$work/dir" "$work/fifo"; do
    status=0
    timeout 10 "$emulator" --scenario "$path" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 2 ] || fail "$path: status $status instead of 2"
    grep -q "^printer-emulator: $path: " "$work/err" || fail "$path: not named: $(cat "$work/err")"
done

# A link planted at the path is not followed, even to the user's own file;
# another user's file is refused (checked where the test may make one).
printf 'at request 1: paper-out on\n' >"$work/rules"
ln -s "$work/rules" "$work/link"
status=0
timeout 10 "$emulator" --scenario "$work/link" >"$work/out" 2>"$work/err" </dev/null || status=$?
check_refusal "symbolic link" "$status" 2 \
    "printer-emulator: $work/link: a symbolic link (not followed)" "$work/out" "$work/err"
if [ "$(id -u)" -eq 0 ]; then
    cp "$work/rules" "$work/theirs"
    chown 65534 "$work/theirs"
    status=0
    timeout 10 "$emulator" --scenario "$work/theirs" >"$work/out" 2>"$work/err" </dev/null ||
        status=$?
    check_refusal "another user's file" "$status" 2 \
        "printer-emulator: $work/theirs: a file of another user (uid 65534)" "$work/out" \
        "$work/err"
fi

status=0
timeout 10 "$emulator" --scenario "$work/rules" --replay "$work/rules" >"$work/out" \
    2>"$work/err" </dev/null || status=$?
[ "$status" -eq 2 ] || fail "with --replay: status $status instead of 2"

verdict
