# Sourced after scripts/lib/processes.sh: a virtual X display (Xvfb) that only
# this script's clients can use.
#
#   start_private_display DIR SCREEN
#       starts Xvfb with SCREEN (WIDTHxHEIGHTxDEPTH), its authority file and log
#       in DIR (a private directory), on a display number it picks itself
#       (-displayfd), tracked for the clean-up; fails with its log if it does
#       not start. Then exports DISPLAY and XAUTHORITY (the cookie under that
#       display's name), for the clients this script starts.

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
    Xvfb -displayfd 3 -auth "$_display_dir/server.auth" -nolisten tcp -screen 0 "$2" \
        3>"$_display_dir/display" >"$_display_dir/xvfb.log" 2>&1 &
    _display_pid=$!
    track_process "$_display_pid"
    wait_for "$_display_pid" "the virtual X display (Xvfb)" test -s "$_display_dir/display" || {
        cat "$_display_dir/xvfb.log" >&2
        return 1
    }
    _number=$(cat "$_display_dir/display")
    echo "add :$_number . $_cookie" | xauth -q -f "$_display_dir/client.auth" source -
    export DISPLAY=":$_number" XAUTHORITY="$_display_dir/client.auth"
}
