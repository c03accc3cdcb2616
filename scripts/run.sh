#!/bin/sh
# Installs what is missing, builds the bench, the printer-link library and the
# emulator (nothing else), starts the emulator on a pseudo-terminal as the
# library's port 2 ("Com2", the window's default) and starts the bench. The
# emulator's printouts appear in this terminal; ending the bench stops the
# emulator. Without a display the bench runs on a virtual X display (Xvfb):
# the script says which one, how to look at it and how to end it.
set -eu
cd "$(dirname "$0")/.."

step="installing the missing packages"
workdir=""
emulator_pid=""
xvfb_pid=""
cleanup() {
    status=$?
    for pid in $emulator_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    [ -n "$workdir" ] && rm -rf "$workdir"
    if [ "$status" -eq 130 ]; then
        echo "run.sh: interrupted; the emulator and the bench are stopped." >&2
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
step="building the bench, the library and the emulator"
cmake --build build -j"$(nproc)" --target parag printer-emulator

workdir=$(mktemp -d)
step="starting the printer emulator"
build/bin/printer-emulator --link "$workdir/com2" "$@" &
emulator_pid=$!
i=0
while [ ! -e "$workdir/com2" ]; do
    i=$((i + 1))
    if [ "$i" -gt 100 ] || ! kill -0 "$emulator_pid" 2>/dev/null; then
        echo "run.sh: the printer emulator did not start (options: $*)" >&2
        exit 1
    fi
    sleep 0.05
done

if [ -n "${WAYLAND_DISPLAY:-}" ] || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
    step="running the bench"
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
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$workdir/display" \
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
run.sh: there is no display here, so the bench runs on the virtual X display
$display (Xvfb, 1024x768), with the emulator as its port Com2.
  Look at it:     DISPLAY=$display import -window root /tmp/parag.png
                  (a screenshot; open the file in any image viewer)
  Watch it live:  apt-get install x11vnc && x11vnc -display $display -localhost
                  then a VNC viewer on localhost:5900 (e.g. through ssh -L 5900:localhost:5900)
  Press keys:     DISPLAY=$display xdotool key F10       (stops the status-byte test)
  End it:         DISPLAY=$display xdotool key ctrl+F10  ("Koniec"), or Ctrl+C here;
                  the emulator and the virtual display end with the bench.
EOF
step="running the bench on the virtual display $display"
status=0
KESTRANE_COM2="$workdir/com2" build/bin/parag || status=$?
[ "$status" -eq 0 ] || echo "run.sh: the bench ended with status $status." >&2
exit "$status"
