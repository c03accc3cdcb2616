# Sourced after scripts/lib/processes.sh: the printer emulator started in the
# background and waited for until its line is there.
#
#   start_emulator [--terminal-input] COMMAND...
#       runs COMMAND (printer-emulator and its options, perhaps behind env or
#       another user's shell) in the background, tracked for the clean-up, and
#       sets emulator_pid. The options must hold --link PATH; with --control
#       PATH the socket is waited for too. It waits up to emulator_wait seconds
#       (default 10) for them; when the emulator ends first or takes longer it
#       says which, with the command, and fails (the emulator is then stopped
#       at the end like everything tracked). The emulator's input is
#       /dev/null, or with --terminal-input the script's own when that is a
#       terminal (the emulator then takes commands typed there).

emulator_wait=${emulator_wait:-10}

start_emulator() {
    _terminal_input=""
    if [ "${1:-}" = --terminal-input ]; then
        _terminal_input=yes
        shift
    fi
    _link=""
    _control=""
    _previous=""
    for _argument; do
        case $_previous in
        --link) _link=$_argument ;;
        --control) _control=$_argument ;;
        esac
        _previous=$_argument
    done
    if [ -z "$_link" ]; then
        echo "$(basename "$0"): start_emulator needs --link PATH: $*" >&2
        return 1
    fi
    # A link an earlier run left behind would look like this one's line; the
    # emulator replaces such a link itself, and only a link.
    [ ! -L "$_link" ] || rm -f "$_link"
    # A background command reads /dev/null unless told otherwise, and that
    # comes before its own redirections: hence the copy in descriptor 4.
    if [ -n "$_terminal_input" ] && [ -t 0 ]; then
        exec 4<&0
        setsid "$@" 0<&4 4<&- &
        emulator_pid=$!
        exec 4<&-
    else
        setsid "$@" </dev/null &
        emulator_pid=$!
    fi
    track_process "$emulator_pid"

    _waits=$((emulator_wait * 20))
    until [ -e "$_link" ] && { [ -z "$_control" ] || [ -S "$_control" ]; }; do
        if ! process_runs "$emulator_pid"; then
            _status=0
            wait "$emulator_pid" 2>/dev/null || _status=$?
            untrack_process "$emulator_pid"
            echo "$(basename "$0"): the printer emulator ended (status $_status) before its" \
                "line was ready: $*" >&2
            return 1
        fi
        if [ "$_waits" -le 0 ]; then
            echo "$(basename "$0"): the printer emulator made no line at $_link" \
                "${_control:+and no control socket at $_control }within $emulator_wait s: $*" >&2
            return 1
        fi
        _waits=$((_waits - 1))
        sleep 0.05
    done
}
