# Sourced after scripts/lib/processes.sh: a virtual X display (Xvfb) that only
# this script's clients can use.
#
#   start_private_display DIR SCREEN
#       starts Xvfb with SCREEN (WIDTHxHEIGHTxDEPTH), its authority file and log
#       in DIR (a private directory), on a display number it picks itself
#       (-displayfd), tracked for the clean-up, which ends it after every
#       other tracked process, so that no client sees its display vanish;
#       fails with its log if it does not start. Then exports DISPLAY and
#       XAUTHORITY (the cookie under that display's name), for the clients
#       this script starts.
#
#   Not xvfb-run: its cookie is as private (a file in a directory of its own,
#   given to xauth on its input) and -a finds a free display by trying again,
#   but a SIGTERM to it alone leaves its Xvfb running and the cookie's
#   directory behind (dash runs no EXIT trap on a signal), a Ctrl-C takes the
#   display from its clients at once and leaves the directory too, it waits
#   for the server without a time-out, and it runs one command where these
#   scripts start and end several clients around the display.
#
#   private_runtime_dir DIR
#       when XDG_RUNTIME_DIR is not set, makes DIR/runtime (for its owner
#       only) and exports it as XDG_RUNTIME_DIR: the Qt programs keep their
#       runtime files there rather than warn and make /tmp/runtime-<user>,
#       which would outlive the run.

start_private_display() {
    _display_dir=$1
    if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
        echo "$(basename "$0"): the virtual display needs Xvfb and xauth (packages xvfb and" \
            "xauth: scripts/install-deps.sh --display)" >&2
        return 1
    fi
    _cookie=$(mcookie)
    # The server accepts every cookie its -auth file holds, whatever display
    # it is filed under; the clients' file needs the display's real number,
    # known only once the server has picked it. xauth reads the cookie from
    # its input, so that it never shows on a command line.
    : >"$_display_dir/server.auth"
    : >"$_display_dir/client.auth"
    echo "add :0 . $_cookie" | xauth -q -f "$_display_dir/server.auth" source -
    # Xvfb writes the display number to descriptor 3 once it accepts clients.
    # A session of its own: the X server ends on SIGINT whatever it inherits,
    # and a Ctrl-C in the terminal must not take the display from under its
    # clients; the clean-up ends it after them.
    setsid Xvfb -displayfd 3 -auth "$_display_dir/server.auth" -nolisten tcp -screen 0 "$2" \
        3>"$_display_dir/display" >"$_display_dir/xvfb.log" 2>&1 &
    _display_pid=$!
    track_process_last "$_display_pid"
    wait_for "$_display_pid" "the virtual X display (Xvfb)" test -s "$_display_dir/display" || {
        cat "$_display_dir/xvfb.log" >&2
        return 1
    }
    _number=$(cat "$_display_dir/display")
    echo "add :$_number . $_cookie" | xauth -q -f "$_display_dir/client.auth" source -
    export DISPLAY=":$_number" XAUTHORITY="$_display_dir/client.auth"
}

private_runtime_dir() {
    [ -z "${XDG_RUNTIME_DIR:-}" ] || return 0
    mkdir -m 700 "$1/runtime"
    export XDG_RUNTIME_DIR="$1/runtime"
}
