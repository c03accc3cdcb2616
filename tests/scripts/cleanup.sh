#!/bin/sh
# The scripts' clean-up and private display (scripts/lib/): a script that has
# started a virtual display and processes, stopped by SIGINT, SIGTERM or
# SIGHUP sent to it alone or by Ctrl-C (SIGINT to its whole process group),
# or ending by itself, leaves no process and no temporary directory behind and
# exits with 128 + the signal (0 when it ended by itself). The display takes a
# client with the script's cookie and refuses one without it.
# Usage: cleanup.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
. "$src/scripts/lib/processes.sh"
cleanup_start
temp_dir work
. "$src/tests/support/checks.sh"

# CASE is signal:target (target: script or group) or "end".
for case in INT:script TERM:script HUP:script INT:group end; do
    report="$work/$case"
    failed_before=$failures
    mkdir "$report"
    mode=wait
    [ "$case" != end ] || mode=end
    # A process group of its own and SIGINT not ignored, as a command started
    # from a terminal has (a shell starts its background commands with SIGINT
    # ignored, and a script cannot catch a signal ignored when it started).
    setsid -w env --default-signal=INT sh "$src/tests/scripts/cleanup_fixture.sh" "$src" "$report" "$mode" \
        >"$report/output.txt" 2>&1 &
    waited=$!
    track_process "$waited"
    if ! wait_for "$waited" "the fixture ($case)" test -s "$report/ready"; then
        cat "$report/output.txt"
        fail "$case: the fixture did not get ready"
        continue
    fi
    fixture=$(cat "$report/ready")
    grep -q " Xvfb$" "$report/processes" || fail "$case: no Xvfb among the fixture's processes"
    if [ "$case" != end ]; then
        # The display refuses a client without the cookie.
        if DISPLAY=$(cat "$report/display") XAUTHORITY=/dev/null xdpyinfo >"$report/refused.txt" 2>&1; then
            fail "$case: a client without the cookie got the display"
        fi
        if [ "$(id -u)" -eq 0 ] &&
            DISPLAY=$(cat "$report/display") setpriv --reuid=nobody --regid=nogroup --clear-groups \
                env XAUTHORITY=/nonexistent xdpyinfo >>"$report/refused.txt" 2>&1; then
            fail "$case: the user nobody got the display"
        fi
        signal=${case%:*}
        case ${case#*:} in
        script) kill -s "$signal" "$fixture" ;;
        group) kill -s "$signal" -- "-$fixture" ;;
        esac
    fi
    status=0
    wait "$waited" || status=$?
    untrack_process "$waited"
    [ -s "$report/client-with-cookie" ] || fail "$case: the client with the cookie was refused"
    case $case in
    end) expected=0 ;;
    HUP:*) expected=129 ;;
    INT:*) expected=130 ;;
    TERM:*) expected=143 ;;
    esac
    [ "$status" -eq "$expected" ] || fail "$case: exit status $status, expected $expected"
    left=""
    while read -r pid name; do
        if process_runs "$pid" && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
            left="$left $pid ($name)"
        fi
    done <"$report/processes"
    [ -z "$left" ] || fail "$case: still running:$left"
    [ ! -e "$(cat "$report/dir")" ] || fail "$case: the temporary directory $(cat "$report/dir") is left"
    [ "$failures" -ne "$failed_before" ] ||
        echo "$case: exit status $status; of $(wc -l <"$report/processes") processes" \
            "($(cut -d' ' -f2 "$report/processes" | tr '\n' ' '| sed 's/ $//')) none left; temporary directory removed"
done
verdict
