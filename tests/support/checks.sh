# Sourced by the tests written as shell scripts: failures are counted, each
# said on its own line, and the script ends with one verdict.
#
#   fail MESSAGE...   writes "FAIL: MESSAGE" and counts it
#   verdict           writes PASS or FAILED and returns 0 when nothing failed
#                     (the script's last command, so that it is its status)
#   check_refusal WHAT STATUS EXPECTED MESSAGE OUT ERR
#                     a program refused WHAT: it ended with EXPECTED, wrote
#                     the line MESSAGE (a fixed string) to ERR and nothing to OUT

failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

verdict() {
    if [ "$failures" -eq 0 ]; then
        echo PASS
    else
        echo "FAILED ($failures)"
    fi
    [ "$failures" -eq 0 ]
}

check_refusal() {
    if [ "$2" -ne "$3" ]; then
        fail "$1: status $2 instead of $3"
        sed 's/^/    /' "$6"
    elif ! grep -qxF -- "$4" "$6"; then
        fail "$1: no line \"$4\" on standard error:"
        sed 's/^/    /' "$6"
    elif [ -s "$5" ]; then
        fail "$1: a line was made: $(cat "$5")"
    fi
}
