# Sourced by the scripts that start processes or make temporary files: what a
# script starts or makes goes when it ends, whether it ends normally, fails,
# or is stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP. /bin/sh (dash) runs an
# EXIT trap when the script exits but not when a signal ends it, so each of
# these signals exits with 128 + its number, which runs the EXIT trap.
#
#   cleanup_start            install the traps (call it once, early)
#   track_process PID        end PID and everything it started, at the end:
#                            start it as "setsid CMD &", so that it leads a
#                            process group of its own, which is signalled
#                            whole (a PID that leads none is signalled alone)
#   track_process_last PID   the same, once every other tracked process has
#                            ended (a display after its clients)
#   untrack_process PID      PID has been ended by the script itself
#   run_tracked CMD ARGS...  run CMD in the background in a group of its own
#                            (at a terminal, in the script's) and wait for
#                            it, so that a signal to the script ends it at
#                            once
#   temp_dir VAR             set VAR to a new private directory under
#                            ${TMPDIR:-/tmp}, removed at the end
#   temp_remove PATH         remove PATH (recursively) at the end
#   wait_for PID WHAT CMD... wait up to 10 s for CMD to succeed while PID
#                            runs; fails with "WHAT did not start" if PID ends
#                            first or it takes longer
# A tracked group is in a session of its own (setsid): a terminal's Ctrl-C
# reaches the script alone, whose clean-up ends the groups; a tracked
# command cannot ask through /dev/tty, so run_tracked keeps the script's
# terminal for the command it waits for (sudo's password prompt).
# A script may define cleanup_first() and cleanup_last(), both given the exit
# status: the first runs before the processes are ended (messages, a server
# that is not the script's child), the last after them (what must wait until
# they are gone).

cleanup_pids=""
cleanup_last_pids=""
cleanup_paths=""
# Seconds a tracked process has to end after SIGTERM before it gets SIGKILL.
cleanup_grace=${cleanup_grace:-20}

cleanup_start() {
    trap cleanup_run EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

track_process() {
    cleanup_pids="$cleanup_pids $1"
}

track_process_last() {
    cleanup_last_pids="$cleanup_last_pids $1"
}

untrack_process() {
    _kept=""
    for _pid in $cleanup_pids; do
        [ "$_pid" = "$1" ] || _kept="$_kept $_pid"
    done
    cleanup_pids=$_kept
}

temp_dir() {
    _dir=$(mktemp -d)
    temp_remove "$_dir"
    eval "$1=\$_dir"
}

temp_remove() {
    # One path a line: mktemp's names hold no newline.
    cleanup_paths="$cleanup_paths
$1"
}

run_tracked() {
    # At a terminal the command stays in the script's group, which the
    # terminal's Ctrl-C reaches whole, so that sudo can still ask for a
    # password; a stage script ends what it started itself.
    if (: </dev/tty) 2>/dev/null; then
        "$@" &
    else
        setsid "$@" &
    fi
    _run_pid=$!
    track_process "$_run_pid"
    _run_status=0
    wait "$_run_pid" || _run_status=$?
    untrack_process "$_run_pid"
    return "$_run_status"
}

wait_for() {
    _for_pid=$1
    _for_what=$2
    shift 2
    _tries=0
    until "$@"; do
        _tries=$((_tries + 1))
        if [ "$_tries" -gt 200 ] || ! process_runs "$_for_pid"; then
            # It may have got there just before it ended.
            ! "$@" || return 0
            echo "$(basename "$0"): $_for_what did not start" >&2
            return 1
        fi
        sleep 0.05
    done
}

# True while PID runs (a zombie has ended: it only waits to be reaped).
process_runs() {
    _state=$(sed -n 's/.*) \([A-Za-z]\) .*/\1/p' "/proc/$1/stat" 2>/dev/null) &&
        [ -n "$_state" ] && [ "$_state" != Z ] && [ "$_state" != X ]
}

# Ends the given tracked processes and their groups: SIGTERM, up to
# cleanup_grace seconds, then SIGKILL.
end_processes() {
    # Only the script's own children: the number of one that has ended and
    # been reaped may belong to another process by now.
    _own=""
    for _pid; do
        [ "$(sed -n 's/.*) [A-Za-z] \([0-9]*\) .*/\1/p' "/proc/$_pid/stat" 2>/dev/null)" != "$$" ] ||
            _own="$_own $_pid"
    done
    for _pid in $_own; do signal_group TERM "$_pid"; done
    _waited=0
    for _pid in $_own; do
        while process_runs "$_pid" && [ "$_waited" -lt $((cleanup_grace * 10)) ]; do
            sleep 0.1
            _waited=$((_waited + 1))
        done
    done
    for _pid in $_own; do signal_group KILL "$_pid"; done
    for _pid in $_own; do wait "$_pid" 2>/dev/null || true; done
}

# Sends SIGNAL to the process group PID leads, or to PID alone if it leads none.
signal_group() {
    kill -s "$1" -- "-$2" 2>/dev/null || kill -s "$1" "$2" 2>/dev/null || true
}

cleanup_run() {
    _status=$?
    # A second Ctrl-C must not cut the clean-up short.
    trap '' HUP INT TERM
    if command -v cleanup_first >/dev/null 2>&1; then cleanup_first "$_status" || true; fi
    end_processes $cleanup_pids
    end_processes $cleanup_last_pids
    _ifs=$IFS
    IFS='
'
    for _path in $cleanup_paths; do
        [ -z "$_path" ] || rm -rf -- "$_path"
    done
    IFS=$_ifs
    if command -v cleanup_last >/dev/null 2>&1; then cleanup_last "$_status" || true; fi
    exit "$_status"
}
