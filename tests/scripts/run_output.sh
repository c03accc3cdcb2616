#!/bin/sh
# What scripts/run.sh prints and leaves, as a user without a display meets
# it: every line it prints starts with "run.sh:" or belongs to the block of
# hints or is the emulator's closing tally that such a line introduces (no bare
# pseudo-terminal path, no warning of Qt's about XDG_RUNTIME_DIR, no client
# that sees its display vanish, a VNC hint it can act on); its first line
# says the emulator is paced at 9600 baud, and it is, unless run.sh's own
# options (which go to the emulator) pace it otherwise; the printed key hints
# reach the bench while the panel has the focus (F10 gives the bench the
# focus, Ctrl+F10 ends it); and once it ends, by Ctrl-C, by SIGTERM or by
# that key, nothing it started still runs and nothing it made is left in the
# temporary directory (Qt's runtime directory included).
# Usage: run_output.sh SOURCE_DIR BIN_DIR
set -eu
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
. "$src/scripts/lib/processes.sh"
cleanup_start
temp_dir work
. "$src/tests/support/checks.sh"

for how in INT TERM KEY; do
    failed_before=$failures
    options=""
    [ "$how" != TERM ] || options="--pace 19200 --nak-rate 0"
    tmp="$work/tmp-$how"
    mkdir "$tmp"
    out="$work/output-$how.txt"
    # A terminal's Ctrl-C reaches the script's whole process group; a command
    # started from a terminal has SIGINT at its default.
    setsid -w env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM \
        --default-signal=INT \
        TMPDIR="$tmp" PARAG_BIN_DIR="$bin" sh "$src/scripts/run.sh" $options </dev/null >"$out" 2>&1 &
    run=$!
    track_process "$run"
    # xwininfo prints the window names in the caller's locale, and under the
    # POSIX one a conversion error in place of the panel's title (its dash is
    # not ASCII).
    windows() { env LC_ALL=C.UTF-8 $display xwininfo -root -tree 2>/dev/null; }
    shown() {
        grep -q "plays the printer on" "$out" &&
            display=$(sed -n 's/.*Look at it: *\(DISPLAY=[^ ]* XAUTHORITY=[^ ]*\) .*/\1/p' "$out") &&
            [ -n "$display" ] &&
            windows | grep -q '"Test biblioteki"' &&
            windows | grep -q '"Panel drukarki'
    }
    if ! wait_for "$run" "run.sh ($how)" shown; then
        cat "$out"
        fail "$how: the bench and the panel did not show"
    fi
    started=$(process_tree "$run" | while read -r pid; do
        echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
    done)
    sleep 1 # the clients' first paint

    # The emulator's pace, said first and given.
    emulator_pid=$(echo "$started" | awk '$2 ~ /^printer-emul/ { print $1; exit }')
    arguments=$(tr '\0' ' ' <"/proc/$emulator_pid/cmdline" 2>/dev/null || true)
    first=$(head -n 1 "$out")
    if [ "$how" = TERM ]; then
        case $arguments in
        *"--pace 19200 --nak-rate 0"*) ;;
        *) fail "$how: run.sh's options did not reach the emulator: $arguments" ;;
        esac
        case $arguments in *"--pace 9600"*) fail "$how: the default pace beside --pace" ;; esac
        case $first in *"--pace 19200"*) ;; *) fail "$how: first line: $first" ;; esac
    else
        case $arguments in
        *"--pace 9600"*) ;;
        *) fail "$how: the emulator is not paced at 9600 baud: $arguments" ;;
        esac
        case $first in
        "run.sh: "*"paced like a serial line at 9600 baud"*) ;;
        *) fail "$how: the first line does not say the pace: $first" ;;
        esac
    fi

    case $how in
    INT) kill -s INT -- "-$run" ;;
    TERM) kill -s TERM "$run" ;;
    KEY)
        # The panel has the focus, as after a click on it.
        env $display xdotool search --name '^Panel drukarki' windowfocus --sync >/dev/null 2>&1 ||
            fail "$how: cannot give the panel the focus"
        focused() { env $display xdotool getwindowfocus getwindowname 2>/dev/null; }
        case $(focused) in "Panel drukarki"*) ;; *) fail "$how: focus on \"$(focused)\"" ;; esac
        stop_hint=$(sed -n 's/^  Press keys: *//p' "$out")
        end_hint=$(sed -n 's/^  End it: *//p' "$out")
        timeout 10 sh -c "$stop_hint" >/dev/null 2>&1 || fail "$how: the hint failed: $stop_hint"
        [ "$(focused)" = "Test biblioteki" ] ||
            fail "$how: after \"$stop_hint\" the focus is on \"$(focused)\""
        env $display xdotool search --name '^Panel drukarki' windowfocus --sync >/dev/null 2>&1
        # Its own status may tell of the window gone before the key's release.
        timeout 10 sh -c "$end_hint" >/dev/null 2>&1 || true
        ended() { ! process_runs "$run"; }
        wait_for "$run" "run.sh after \"$end_hint\"" ended ||
            fail "$how: \"$end_hint\" with the panel focused did not end the bench"
        ;;
    esac
    status=0
    wait "$run" || status=$?
    untrack_process "$run"
    expected=130
    [ "$how" != TERM ] || expected=143
    [ "$how" != KEY ] || expected=0
    [ "$status" -eq "$expected" ] || fail "$how: exit status $status, expected $expected"

    # Every line explained.
    awk '
        /^run\.sh: .*"tally: …"/ { tally = 1 }
        /^run\.sh: / { block = /there is no display here/; next }
        block && /^(  |the virtual X display|bench.s port|\(that file)/ { next }
        tally && /^tally: requests=/ { next }
        { print "unexplained line: " $0; bad = 1 }
        END { exit bad }' "$out" >"$work/unexplained-$how" || {
        cat "$work/unexplained-$how"
        fail "$how: lines without an explanation (output in $out)"
    }
    for unwanted in XDG_RUNTIME_DIR QStandardPaths "X11 connection broke" "Did the X11 server die"; do
        ! grep -q "$unwanted" "$out" || fail "$how: the output holds \"$unwanted\""
    done
    ! grep -Eq '^/dev/pts/[0-9]+$' "$out" || fail "$how: a bare pseudo-terminal path"
    if [ "$(id -u)" -eq 0 ]; then
        grep -q "Watch it live:  apt-get install x11vnc" "$out" || fail "$how: VNC hint for root"
    elif command -v sudo >/dev/null 2>&1; then
        grep -q "Watch it live:  sudo apt-get install x11vnc" "$out" ||
            fail "$how: the VNC hint lacks sudo"
    else
        grep -q "Watch it live:  su -c 'apt-get install x11vnc'" "$out" ||
            fail "$how: the VNC hint names a sudo that is not installed"
    fi
    grep -q "^tally: requests=" "$out" || fail "$how: the emulator's tally is not shown"

    # Nothing left.
    left=""
    while read -r pid name; do
        [ -n "$pid" ] || continue
        if process_runs "$pid" && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
            left="$left $pid ($name)"
        fi
    done <<EOT
$started
EOT
    [ -z "$left" ] || fail "$how: still running:$left"
    echo "$started" | grep -q " Xvfb$" || fail "$how: no Xvfb among the started processes"
    [ -z "$(ls -A "$tmp")" ] || fail "$how: left in the temporary directory: $(ls -A "$tmp")"
    [ "$failures" -ne "$failed_before" ] ||
        echo "$how: exit status $status; $(echo "$started" | wc -l) processes ended;" \
            "$(wc -l <"$out") lines of output, each explained; nothing left in TMPDIR"
done
verdict
