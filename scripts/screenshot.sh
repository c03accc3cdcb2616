#!/bin/sh
# Starts the real bench under a private virtual X display with the printer
# emulator as its port 2 (paced at 9600 baud, as run.sh starts it) and the
# printer's panel beside it, opens the port,
# runs the status-byte test for a few seconds, prints a receipt and lights the
# display during it,
# and writes a picture of the bench and the panel side by side to
# docs/screenshot.png. Builds the programs if needed. Ctrl-C or SIGTERM ends
# the display, the emulator, the panel and the bench, like the end of the
# script.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/emulator.sh
. scripts/lib/private-display.sh
scripts/install-deps.sh --display
if [ ! -x build/bin/parag ] || [ ! -x build/bin/printer-emulator ] || [ ! -x build/bin/printer-panel ]; then
    cmake -S . -B build $([ -f build/CMakeCache.txt ] || echo -DBUILD_TESTING=OFF) &&
        cmake --build build -j2 --target parag printer-emulator printer-panel
fi

cleanup_start
temp_dir workdir
private_runtime_dir "$workdir"
# The bench (about 570 x 380) at the top left, the panel (820 x 760) right of it.
start_private_display "$workdir" 1400x760x24

start_emulator build/bin/printer-emulator --link "$workdir/com2" --control "$workdir/control" --pace 9600 \
    >"$workdir/printout.txt"

setsid build/bin/printer-panel --control "$workdir/control" -geometry 820x760+580+0 &
track_process $!
setsid env KESTRANE_COM2="$workdir/com2" build/bin/parag &
track_process $!
window_shown() { xdotool search --name "Test biblioteki" >/dev/null 2>&1; }
wait_for $! "the bench's window" window_shown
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
click 414 36  # toolbar: "Test wyświetlacza", shown on the panel's display
sleep 5       # one timer event: the seconds and the counters are shown
xdotool mousemove --window "$window" 300 250 # no tooltip in the picture

mkdir -p docs
import -window root docs/screenshot.png
xdotool key F10
echo "docs/screenshot.png"
