#!/bin/sh
# Starts the real bench under a virtual X display with the printer emulator as
# its port 2 and the printer's panel beside it, opens the port, runs the
# status-byte test for a few seconds and prints a receipt during it, and
# writes a picture of the bench and the panel side by side to
# docs/screenshot.png. Builds the programs if needed.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --display
if [ ! -x build/bin/parag ] || [ ! -x build/bin/printer-emulator ] || [ ! -x build/bin/printer-panel ]; then
    cmake -S . -B build $([ -f build/CMakeCache.txt ] || echo -DBUILD_TESTING=OFF) &&
        cmake --build build -j2 --target parag printer-emulator printer-panel
fi

workdir=$(mktemp -d)
display=":$(($$ % 500 + 100))"
# The bench (about 570 x 380) at the top left, the panel (820 x 660) right of it.
Xvfb "$display" -screen 0 1400x660x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
emulator=""
panel=""
parag=""
cleanup() {
    for pid in $parag $panel $emulator $xvfb; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$workdir"
}
trap cleanup EXIT
export DISPLAY="$display"

for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
build/bin/printer-emulator --link "$workdir/com2" --control "$workdir/control" \
    >"$workdir/printout.txt" &
emulator=$!
for _ in $(seq 50); do [ -e "$workdir/com2" ] && [ -S "$workdir/control" ] && break; sleep 0.1; done

build/bin/printer-panel --control "$workdir/control" -geometry 820x660+580+0 &
panel=$!
KESTRANE_COM2="$workdir/com2" build/bin/parag &
parag=$!
for _ in $(seq 100); do xdotool search --name "Test biblioteki" >/dev/null 2>&1 && break; sleep 0.1; done
window=$(xdotool search --name "Test biblioteki" | head -n 1)
xdotool windowmove "$window" 0 0 # the bench centres itself on the screen
sleep 1 # let the first paint finish

# Positions inside the window (no window manager: the window is where it is).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
click 27 36   # toolbar: "Inicjuj port"
click 57 8    # menu bar: "Testy"
xdotool key t # "&Test Bajtu Statusu"
sleep 2
click 137 36  # toolbar: "Paragon w trybie blokowym", nested in the running test
sleep 5       # one timer event: the seconds and the counters are shown
xdotool mousemove --window "$window" 300 250 # no tooltip in the picture

mkdir -p docs
import -window root docs/screenshot.png
xdotool key F10
echo "docs/screenshot.png"
