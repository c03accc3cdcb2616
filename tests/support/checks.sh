# Sourced by the tests written as shell scripts: failures are counted, each
# said on its own line, and the script ends with one verdict.
#
#   fail MESSAGE...   writes "FAIL: MESSAGE" and counts it
#   verdict           writes PASS or FAILED and returns 0 when nothing failed
#                     (the script's last command, so that it is its status)
#   check_refusal WHAT STATUS EXPECTED MESSAGE OUT ERR
#                     a program refused WHAT: it ended with EXPECTED, wrote
#                     the line MESSAGE (a fixed string) to ERR and nothing to OUT
#   process_tree PID...
#                     prints the given process ids and those of all their
#                     descendants that are running now, read from /proc: what
#                     a script started, for a test to see it all ended later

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

process_tree() {
    # "pid (comm) state ppid ...": comm may hold spaces and parentheses, so the
    # fields are read after its last ") ".
    cat /proc/[0-9]*/stat 2>/dev/null |
        sed -n 's/^\([0-9]*\) .*) [A-Za-z] \([0-9]*\) .*/\1 \2/p' |
        awk -v roots="$*" '
            { parent[$1] = $2 }
            END {
                n = split(roots, queue, " ")
                for (i = 1; i <= n; i++) { if (queue[i] in parent) print queue[i] }
                for (i = 1; i <= n; i++) {
                    for (pid in parent) {
                        if (parent[pid] == queue[i] && !(pid in seen)) {
                            seen[pid] = 1
                            queue[++n] = pid
                            print pid
                        }
                    }
                }
            }'
}
