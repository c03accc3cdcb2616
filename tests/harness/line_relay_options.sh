#!/bin/sh
# line-relay's command line: a number is the whole of its argument, in range,
# or the relay refuses it with its usage text and status 2 before it opens
# anything; options it takes lead it on to its target (a missing one here:
# status 1, its message naming the target).
# Usage: line_relay_options.sh LINE_RELAY
set -u
relay=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

target=$work/none
usage="Usage: $relay [--baud N] [--piece MAX] [--seed N] [--echo] TARGET"
missing="line-relay: $target: No such file or directory"

# ARGUMENTS|STATUS|A LINE OF STANDARD ERROR (a fixed string; USAGE and
# MISSING stand for the two above)
while IFS='|' read -r arguments expected message; do
    case $message in
    USAGE) message=$usage ;;
    MISSING) message=$missing ;;
    esac
    status=0
    # A relay that opened a line would serve it until killed.
    # shellcheck disable=SC2086
    timeout 10 "$relay" $arguments >"$work/out" 2>"$work/err" </dev/null || status=$?
    check_refusal "$arguments" "$status" "$expected" "$message" "$work/out" "$work/err"
done <<CASES
--baud 38400 --piece 3 --seed 7 $target|1|MISSING
--baud 4000000 --piece 64 --seed 4000000 $target|1|MISSING
--baud 1 --piece 1 --seed 1 $target|1|MISSING
--echo --baud 9600 $target|1|MISSING
--baud 9600x $target|2|USAGE
--baud 1e3 $target|2|USAGE
--piece 3pieces $target|2|USAGE
--seed 0x10 $target|2|USAGE
--baud fast $target|2|USAGE
--baud 0 $target|2|USAGE
--baud -9600 $target|2|USAGE
--baud 4000001 $target|2|USAGE
--baud 99999999999 $target|2|USAGE
--piece 65 $target|2|USAGE
--piece 0 $target|2|USAGE
--seed -1 $target|2|USAGE
$target --baud|2|USAGE
--frobnicate $target|2|USAGE
--baud 9600|2|USAGE
$target $target|2|USAGE
--echo|2|USAGE
--echo=1 $target|2|USAGE
CASES

verdict
