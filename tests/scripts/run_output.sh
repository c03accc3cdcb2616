#!/bin/sh
# What scripts/run.sh prints and leaves, as a user without a display meets
# it: every line it prints starts with "run.sh:" or belongs to the block of
# hints or is the emulator's closing tally that such a line introduces (no bare
# pseudo-terminal path, no warning of Qt's about XDG_RUNTIME_DIR, no client
# that sees its display vanish, a VNC hint it can act on); and once it ends,
# by Ctrl-C or by SIGTERM, nothing it started still runs and nothing it made
# is left in the temporary directory (Qt's runtime directory included).
# Usage: run_output.sh SOURCE_DIR BIN_DIR
set -eu
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
. "$src/scripts/lib/processes.sh"
cleanup_start
temp_dir work
. "$src/tests/support/checks.sh"

for how in INT TERM; do
    failed_before=$failures
    tmp="$work/tmp-$how"
    mkdir "$tmp"
    out="$work/output-$how.txt"
    # A terminal's Ctrl-C reaches the script's whole process group; a command
    # started from a terminal has SIGINT at its default.
    setsid -w env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM \
        --default-signal=INT \
        TMPDIR="$tmp" PARAG_BIN_DIR="$bin" sh "$src/scripts/run.sh" </dev/null >"$out" 2>&1 &
    run=$!
    track_process "$run"
    shown() {
        grep -q "plays the printer on" "$out" &&
            display=$(sed -n 's/.*Look at it: *\(DISPLAY=[^ ]* XAUTHORITY=[^ ]*\) .*/\1/p' "$out") &&
            [ -n "$display" ] &&
            env $display xwininfo -root -tree 2>/dev/null | grep -q '"Test biblioteki"' &&
            env $display xwininfo -root -tree 2>/dev/null | grep -q '"Panel drukarki'
    }
    if ! wait_for "$run" "run.sh ($how)" shown; then
        cat "$out"
        fail "$how: the bench and the panel did not show"
    fi
    started=$(process_tree "$run" | while read -r pid; do
        echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
    done)
    sleep 1 # the clients' first paint
    case $how in
    INT) kill -s INT -- "-$run" ;;
    TERM) kill -s TERM "$run" ;;
    esac
    status=0
    wait "$run" || status=$?
    untrack_process "$run"
    expected=130
    [ "$how" = INT ] || expected=143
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
    else
        grep -q "Watch it live:  sudo apt-get install x11vnc" "$out" ||
            fail "$how: the VNC hint lacks sudo"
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
