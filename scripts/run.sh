#!/bin/sh
# Installs what is missing, builds the bench, the printer-link library and the
# emulator (nothing else), starts the emulator on a pseudo-terminal as the
# library's port 2 ("Com2", the window's default) and starts the bench. The
# emulator's printouts appear in this terminal; ending the bench stops the
# emulator. Without a display the bench runs on a virtual X display (Xvfb):
# the script says which one, how to look at it and how to end it.
set -eu
cd "$(dirname "$0")/.."

. scripts/lib/processes.sh
. scripts/lib/private-display.sh

step="installing the missing packages"
cleanup_first() {
    if [ "$1" -ge 129 ] && [ "$1" -le 143 ]; then
        echo "run.sh: stopped by a signal; the emulator and the bench are stopped." >&2
    elif [ "$1" -ne 0 ]; then
        echo "run.sh: FAILED (status $1) while $step." >&2
    fi
}
cleanup_start

scripts/install-deps.sh --display

step="configuring the build (cmake -S . -B build)"
# A new build directory leaves the tests out (their packages come with
# scripts/test.sh); an existing one keeps its settings.
testing=""
[ -f build/CMakeCache.txt ] || testing="-DBUILD_TESTING=OFF"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $testing >/dev/null
step="building the bench, the library and the emulator"
cmake --build build -j"$(nproc)" --target parag printer-emulator

temp_dir workdir
step="starting the printer emulator"
build/bin/printer-emulator --link "$workdir/com2" "$@" &
track_process $!
wait_for $! "the printer emulator (options: $*)" test -e "$workdir/com2"

if [ -n "${WAYLAND_DISPLAY:-}" ] || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
    step="running the bench"
    status=0
    run_tracked env KESTRANE_COM2="$workdir/com2" build/bin/parag || status=$?
    [ "$status" -eq 0 ] || echo "run.sh: the bench ended with status $status." >&2
    exit "$status"
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "run.sh: the display $DISPLAY does not answer; using a virtual display instead." >&2
fi
step="starting the virtual display (Xvfb)"
start_private_display "$workdir" 1024x768x24
display=$DISPLAY
# The display takes only clients with its cookie, kept in the authority file
# of this run.
x="DISPLAY=$display XAUTHORITY=$XAUTHORITY"

cat >&2 <<EOF
run.sh: there is no display here, so the bench runs on the virtual X display
$display (Xvfb, 1024x768), with the emulator as its port Com2. Only clients
with the cookie in $XAUTHORITY may use it (that file goes with the run).
  Look at it:     $x import -window root /tmp/parag.png
                  (a screenshot; open the file in any image viewer)
  Watch it live:  apt-get install x11vnc && $x x11vnc -localhost
                  then a VNC viewer on localhost:5900 (e.g. through ssh -L 5900:localhost:5900)
  Press keys:     $x xdotool key F10       (stops the status-byte test)
  End it:         $x xdotool key ctrl+F10  ("Koniec"), or Ctrl+C here;
                  the emulator and the virtual display end with the bench.
EOF
step="running the bench on the virtual display $display"
status=0
run_tracked env KESTRANE_COM2="$workdir/com2" build/bin/parag || status=$?
[ "$status" -eq 0 ] || echo "run.sh: the bench ended with status $status." >&2
exit "$status"
