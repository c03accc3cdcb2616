#!/bin/sh
# Installs what is missing, builds the bench, the printer-link library, the
# emulator and its panel (nothing else), starts the emulator on a
# pseudo-terminal as the library's port 2 ("Com2", the window's default) with
# its control channel, paced like a serial line at the bench's default speed
# (9600 baud: some 50 status requests a second, as a real printer answers),
# and shows the printer's panel beside the bench. Its options are the
# emulator's: "scripts/run.sh --pace 19200", "--nak-rate 0.1" (a --pace of
# their own, or --replay, replaces the default pace). The
# emulator's printouts appear in this terminal and on the panel's paper; ending
# the bench stops the emulator and the panel. Without a display both run on a
# virtual X display (Xvfb) of their own: the script says which one, how to
# look at it and how to end it. Every line it prints starts with "run.sh:",
# except the build's progress and the printouts, which follow the line that
# introduces them.
#
# PARAG_BIN_DIR=DIR runs the programs already built in DIR, without
# installing or building anything (the test of this script does so).
set -eu
cd "$(dirname "$0")/.."

. scripts/lib/processes.sh
. scripts/lib/emulator.sh
. scripts/lib/private-display.sh
. scripts/lib/as-root.sh

step="installing the missing packages"
cleanup_first() {
    if [ "$1" -ge 129 ] && [ "$1" -le 143 ]; then
        echo "run.sh: stopped by a signal; the emulator, its panel and the bench are stopped." >&2
    elif [ "$1" -ne 0 ]; then
        echo "run.sh: FAILED (status $1) while $step." >&2
    fi
}
cleanup_start

# The bench's default speed, unless the options pace the line themselves or
# replay a trace, whose times are its own.
pace="--pace 9600"
for option in "$@"; do
    case $option in
    --pace | --pace=* | --replay | --replay=*) pace="" ;;
    esac
done
if [ -n "$pace" ]; then
    echo "run.sh: the printer emulator answers paced like a serial line at 9600 baud, the" \
        "bench's default speed (some 50 status requests a second); the panel's \"tempo linii\"" \
        "switches it, and options given to run.sh go to the emulator (--pace 19200)." >&2
else
    echo "run.sh: the printer emulator starts with the options given to run.sh: $*" >&2
fi

bin=${PARAG_BIN_DIR:-}
if [ -z "$bin" ]; then
    scripts/install-deps.sh --display

    step="configuring the build (cmake -S . -B build)"
    # A new build directory leaves the tests out (their packages come with
    # scripts/test.sh); an existing one keeps its settings.
    testing=""
    if [ ! -f build/CMakeCache.txt ]; then
        testing="-DBUILD_TESTING=OFF"
        echo "run.sh: building the bench, the library, the emulator and its panel in build/" \
            "(the first time under a minute on two cores)." >&2
    fi
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $testing >/dev/null
    step="building the bench, the library, the emulator and its panel"
    cmake --build build -j"$(nproc)" --target parag printer-emulator printer-panel
    bin=build/bin
fi

temp_dir workdir
private_runtime_dir "$workdir"

step="starting the printer emulator"
# The emulator's first line is its pseudo-terminal: said in words here, and
# its printouts follow as it prints them.
mkfifo "$workdir/printouts"
{
    IFS= read -r line || exit 0
    echo "run.sh: the printer emulator plays the printer on $line (the bench's Com2," \
        "through KESTRANE_COM2); its printouts follow here and on the panel's paper, and" \
        "its last line, \"tally: …\", counts what it did with every request" \
        "(docs/emulator.md, \"Faults and the tally\")."
    exec cat
} <"$workdir/printouts" &
track_process $!
# With this terminal as its input the emulator takes commands typed here
# ("help").
start_emulator --terminal-input \
    "$bin/printer-emulator" --link "$workdir/com2" --control "$workdir/control" $pace "$@" \
    >"$workdir/printouts"

# The panel, right of the bench where there is room; a window manager may
# place it elsewhere.
start_panel() {
    screen_width=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { split($2, d, "x"); print d[1]; exit }')
    x=$((${screen_width:-0} / 2 + 300))
    if [ $((x + 820)) -le "${screen_width:-0}" ]; then
        setsid "$bin/printer-panel" --control "$workdir/control" -geometry "820x660+$x+0" &
    else
        setsid "$bin/printer-panel" --control "$workdir/control" &
    fi
    track_process $!
}

if [ -n "${WAYLAND_DISPLAY:-}" ] || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
    step="running the bench"
    start_panel
    status=0
    run_tracked env KESTRANE_COM2="$workdir/com2" "$bin/parag" || status=$?
    [ "$status" -eq 0 ] || echo "run.sh: the bench ended with status $status." >&2
    exit "$status"
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "run.sh: the display $DISPLAY does not answer; using a virtual display instead." >&2
fi
step="starting the virtual display (Xvfb)"
start_private_display "$workdir" 1440x900x24
display=$DISPLAY
# The display takes only clients with its cookie, kept in the authority file
# of this run.
x="DISPLAY=$display XAUTHORITY=$XAUTHORITY"
# Keys go to the window with the focus, the panel's once it was clicked: the
# hints give the bench the focus first (no window manager needed).
to_bench="xdotool search --name '^Test biblioteki\$' windowfocus --sync key"

cat >&2 <<EOT
run.sh: there is no display here, so the bench and the printer's panel run on
the virtual X display $display (Xvfb, 1440x900), with the emulator as the
bench's port Com2. Only clients with the cookie in $XAUTHORITY may use it
(that file goes with the run).
  Look at it:     $x import -window root /tmp/parag.png
                  (a screenshot; open the file in any image viewer)
  Watch it live:  $(as_root_command apt-get install x11vnc) && $x x11vnc -localhost
                  then a VNC viewer on localhost:5900 (e.g. through ssh -L 5900:localhost:5900)
  Press keys:     $x $to_bench F10
                  (stops the status-byte test; the bench gets the key whatever has the focus)
  End it:         $x $to_bench ctrl+F10
                  ("Koniec"), or Ctrl+C here; the emulator, its panel and the virtual
                  display end with the bench.
  The printer:    the panel's switches (paper, cover, off line, faults), or the
                  emulator's commands typed here ("help" lists them).
EOT
step="running the bench on the virtual display $display"
# No window manager here: the bench goes to the top left corner once it shows,
# the panel right of it. The pointer rests on the bench, so that keys pressed
# with xdotool reach it.
(timeout 30 xdotool search --sync --name "Test biblioteki" windowmove 0 0 >/dev/null 2>&1 &&
    xdotool mousemove 280 200 >/dev/null 2>&1 &)
setsid "$bin/printer-panel" --control "$workdir/control" -geometry 820x660+580+0 &
track_process $!
status=0
run_tracked env KESTRANE_COM2="$workdir/com2" "$bin/parag" || status=$?
[ "$status" -eq 0 ] || echo "run.sh: the bench ended with status $status." >&2
exit "$status"
