# Sourced by the tests written as shell scripts: failures are counted, each
# said on its own line, and the script ends with one verdict.
#
#   fail MESSAGE...   writes "FAIL: MESSAGE" and counts it
#   verdict           writes PASS or FAILED and returns 0 when nothing failed
#                     (the script's last command, so that it is its status)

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
