#!/bin/sh
# Compares two builds of the bench's window pixel by pixel.
#
#   scripts/compare-window.sh BEFORE AFTER [DIR]
#
# BEFORE and AFTER are two parag programs. Each is run in turn under a private
# virtual X display, with the printer emulator (build/bin/printer-emulator) as
# its port 2, and the same operator steps are played to it; the screen is
# taken at each of these moments: at rest, the menus "Port " and "Testy"
# open, an information box ("Nie zainicjowany port"), the window after that
# box, the error box of a time-out that is not a whole number, the port open,
# a toolbar tooltip. Prints, for every moment, the number of differing pixels
# (ImageMagick's compare -metric AE) and exits non-zero if any moment
# differs. The pictures are kept in DIR when it is given.
#
# A field with the focus shows a blinking text cursor, so every moment is
# taken three times a third of a blink apart, and the figure is the smallest
# over the pairs of one picture from each build.
set -eu
[ $# -ge 2 ] || {
    echo "usage: $(basename "$0") BEFORE AFTER [DIR]" >&2
    exit 2
}
before=$(realpath "$1")
after=$(realpath "$2")
keep=${3:-}
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/emulator.sh
. scripts/lib/private-display.sh
for tool in Xvfb xdotool import compare; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "$(basename "$0"): needs $tool (scripts/install-deps.sh --display, imagemagick)" >&2
        exit 1
    }
done
[ -x build/bin/printer-emulator ] || cmake --build build -j4 --target printer-emulator

cleanup_start
temp_dir workdir
private_runtime_dir "$workdir"
moments="rest menu-port menu-testy information-box after-box error-box port-open tooltip"

# Plays the steps to PROGRAM and writes DIR/MOMENT-N.png.
capture() {
    _program=$1
    _out=$2
    _run=$workdir/run-$(basename "$_out")
    mkdir -p "$_out" "$_run"
    start_private_display "$_run" 800x600x24
    start_emulator build/bin/printer-emulator --link "$_run/com2" --pace 9600 >/dev/null
    KESTRANE_COM2="$_run/com2" "$_program" &
    _bench=$!
    track_process "$_bench"
    window_shown() { xdotool search --name "Test biblioteki" >/dev/null 2>&1; }
    wait_for "$_bench" "the bench's window" window_shown
    window=$(xdotool search --name "Test biblioteki" | head -n 1)
    xdotool windowmove "$window" 0 0
    sleep 1

    # Positions inside the window (no window manager: the window is where it is).
    rest() { xdotool mousemove --window "$window" 300 250; }
    click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
    shoot() {
        sleep 1
        for _n in 1 2 3; do
            import -window root "$_out/$1-$_n.png"
            sleep 0.33
        done
    }
    rest
    shoot rest
    click 15 8 # "Port "
    shoot menu-port
    xdotool key Escape
    rest
    click 57 8 # "Testy"
    shoot menu-testy
    xdotool key Escape
    rest
    sleep 0.5
    click 137 36 # "Paragon w trybie blokowym", port closed
    rest
    shoot information-box
    xdotool key Return
    shoot after-box
    click 180 144 # the time-out field
    xdotool key ctrl+a type x
    click 27 36 # "Inicjuj port"
    rest
    shoot error-box
    xdotool key Return
    sleep 0.5
    click 180 144
    xdotool key ctrl+a type 1
    click 27 36
    rest
    shoot port-open
    xdotool mousemove --window "$window" 137 36
    shoot tooltip

    end_processes $cleanup_pids
    cleanup_pids=""
    end_processes $cleanup_last_pids
    cleanup_last_pids=""
}

capture "$before" "$workdir/before"
capture "$after" "$workdir/after"
[ -z "$keep" ] || { mkdir -p "$keep" && cp -r "$workdir/before" "$workdir/after" "$keep/"; }

status=0
for moment in $moments; do
    best=""
    for b in 1 2 3; do
        for a in 1 2 3; do
            ae=$(compare -metric AE "$workdir/before/$moment-$b.png" "$workdir/after/$moment-$a.png" \
                null: 2>&1 || true)
            ae=${ae%% *}
            if [ -z "$best" ] || [ "$ae" -lt "$best" ] 2>/dev/null; then best=$ae; fi
        done
    done
    printf '%-16s %s\n' "$moment" "$best"
    [ "$best" = 0 ] || status=1
done
exit "$status"
