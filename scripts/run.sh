#!/bin/sh
# Installs what is missing, builds the bench, the printer-link library, the
# emulator and its panel (nothing else), starts the emulator on a
# pseudo-terminal as the library's port 2 ("Com2", the window's default) with
# its control channel, and shows the printer's panel beside the bench. The
# emulator's printouts appear in this terminal and on the panel's paper; ending
# the bench stops the emulator and the panel. Without a display both run on a
# virtual X display (Xvfb): the script says which one, how to look at it and
# how to end it.
set -eu
cd "$(dirname "$0")/.."

step="installing the missing packages"
workdir=""
emulator_pid=""
panel_pid=""
xvfb_pid=""
cleanup() {
    status=$?
    for pid in $panel_pid $emulator_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    [ -n "$workdir" ] && rm -rf "$workdir"
    if [ "$status" -eq 130 ]; then
        echo "run.sh: interrupted; the emulator, its panel and the bench are stopped." >&2
    elif [ "$status" -ne 0 ]; then
        echo "run.sh: FAILED (status $status) while $step." >&2
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

scripts/install-deps.sh --display

step="configuring the build (cmake -S . -B build)"
# A new build directory leaves the tests out (their packages come with
# scripts/test.sh); an existing one keeps its settings.
testing=""
[ -f build/CMakeCache.txt ] || testing="-DBUILD_TESTING=OFF"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $testing >/dev/null
step="building the bench, the library, the emulator and its panel"
cmake --build build -j"$(nproc)" --target parag printer-emulator printer-panel

workdir=$(mktemp -d)
step="starting the printer emulator"
# A background command reads /dev/null unless told otherwise (and that comes
# before its own redirections, hence the copy in descriptor 4); with this
# terminal as its input the emulator takes commands typed here ("help").
if [ -t 0 ]; then
    exec 4<&0
    build/bin/printer-emulator --link "$workdir/com2" --control "$workdir/control" "$@" 0<&4 4<&- &
    exec 4<&-
else
    build/bin/printer-emulator --link "$workdir/com2" --control "$workdir/control" "$@" &
fi
emulator_pid=$!
i=0
while [ ! -e "$workdir/com2" ] || [ ! -S "$workdir/control" ]; do
    i=$((i + 1))
    if [ "$i" -gt 100 ] || ! kill -0 "$emulator_pid" 2>/dev/null; then
        echo "run.sh: the printer emulator did not start (options: $*)" >&2
        exit 1
    fi
    sleep 0.05
done

# The panel, beside the bench. On a screen of its own the bench centres its
# window; the panel goes right of it where there is room, and a window manager
# may place it elsewhere.
start_panel() {
    screen_width=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { split($2, d, "x"); print d[1]; exit }')
    x=$((${screen_width:-0} / 2 + 300))
    if [ $((x + 820)) -le "${screen_width:-0}" ]; then
        build/bin/printer-panel --control "$workdir/control" -geometry "820x660+$x+0" &
    else
        build/bin/printer-panel --control "$workdir/control" &
    fi
    panel_pid=$!
}

if [ -n "${WAYLAND_DISPLAY:-}" ] || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
    step="running the bench"
    start_panel
    status=0
    KESTRANE_COM2="$workdir/com2" build/bin/parag || status=$?
    [ "$status" -eq 0 ] || echo "run.sh: the bench ended with status $status." >&2
    exit "$status"
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "run.sh: the display $DISPLAY does not answer; using a virtual display instead." >&2
fi
step="starting the virtual display (Xvfb)"
# Xvfb picks a free display number and writes it to descriptor 3 once it
# accepts clients.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$workdir/display" \
    >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$workdir/display" ]; do
    i=$((i + 1))
    if [ "$i" -gt 200 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "run.sh: the virtual display did not start:" >&2
        cat "$workdir/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
display=":$(cat "$workdir/display")"
export DISPLAY="$display"

cat >&2 <<EOF
run.sh: there is no display here, so the bench and the printer's panel run on
the virtual X display $display (Xvfb, 1440x900), with the emulator as the
bench's port Com2.
  Look at it:     DISPLAY=$display import -window root /tmp/parag.png
                  (a screenshot; open the file in any image viewer)
  Watch it live:  apt-get install x11vnc && x11vnc -display $display -localhost
                  then a VNC viewer on localhost:5900 (e.g. through ssh -L 5900:localhost:5900)
  Press keys:     DISPLAY=$display xdotool key F10       (stops the status-byte test)
  End it:         DISPLAY=$display xdotool key ctrl+F10  ("Koniec"), or Ctrl+C here;
                  the emulator, its panel and the virtual display end with the bench.
  The printer:    the panel's switches (paper, cover, off line, faults), or the
                  emulator's commands typed here ("help" lists them).
EOF
step="running the bench on the virtual display $display"
# No window manager here: the bench goes to the top left corner once it shows,
# the panel right of it. The pointer rests on the bench, so that keys pressed
# with xdotool reach it.
(timeout 30 xdotool search --sync --name "Test biblioteki" windowmove 0 0 >/dev/null 2>&1 &&
    xdotool mousemove 280 200 >/dev/null 2>&1 &)
build/bin/printer-panel --control "$workdir/control" -geometry 820x660+580+0 &
panel_pid=$!
status=0
KESTRANE_COM2="$workdir/com2" build/bin/parag || status=$?
[ "$status" -eq 0 ] || echo "run.sh: the bench ended with status $status." >&2
exit "$status"
