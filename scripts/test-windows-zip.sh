#!/bin/sh
# The Windows zip as a user on a Windows PC meets it: unpacked into a fresh
# Wine prefix, with the Linux printer emulator (injecting faults) linked as the
# prefix's COM2, its parag.exe started from the unpacked folder on a private
# virtual display. The window must come up with Qt's Windows platform, every
# program file of the zip must be loaded (nothing in it that the bench does
# not use, nothing missing that it needs beside the system's own DLLs), and
# every translation of the zip opened (Qt's own texts in Polish); then
# "Inicjuj port" opens COM2 and the status-byte test runs against the
# emulator until F10, with the library's trace under a non-ASCII path: the
# emulator's tally and the trace must count the same requests. Then
# parag-burnin.exe from the same folder makes the report of that trace,
# named as it is, in a folder named outside ASCII too: its page with the three
# plots.
# Then, with no COM port mapped, the zip's launcher alone ("Uruchom z
# emulatorem drukarki.cmd", printer-emulator.exe --bench) must bring up the
# bench and the panel, its cmd ending at once; the bench on Com2 prints the
# block-mode receipt on the zip's own emulator and runs the status-byte test
# (the emulator's tally equal to the trace); "Koniec" must leave no emulator
# or panel running. The three programs together load every DLL of the zip.
# Usage: scripts/test-windows-zip.sh [ZIP] [--screenshot]
#   ZIP           the zip of scripts/windows-zip.sh (made when not given)
#   --screenshot  also writes the window during the run to docs/screenshot-windows.png,
#                 and the bench beside the panel to docs/screenshot-windows-desk.png
# Ctrl-C or SIGTERM ends parag.exe, the emulator, the display and the Wine server.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/emulator.sh
. scripts/lib/private-display.sh
. scripts/lib/programs.sh
. scripts/lib/utf8-locale.sh
use_utf8_locale
require_programs wine:wine wineserver:wine unzip:unzip xdotool:xdotool Xvfb:xvfb xauth:xauth
root=$(pwd)
started=$(date +%s)
zip=""
screenshot=""
for argument; do
    case $argument in
    --screenshot) screenshot=yes ;;
    *) zip=$argument ;;
    esac
done
[ -n "$zip" ] || zip=$(scripts/windows-zip.sh)
[ -n "$screenshot" ] && require_programs import:imagemagick

fail() {
    echo "test-windows-zip: FAILED: $*" >&2
    exit 1
}

# xdotool search ARGUMENTS...: the windows it finds (one id a line, or what
# its chained commands print), none being no failure. A window that closes
# between xdotool's listing and its query of it ends xdotool with BadWindow:
# the query is made again on the windows there are then. Any other failure,
# or BadWindow every time, ends the test.
windows() {
    _tries=0
    while :; do
        _status=0
        _found=$(xdotool search "$@" 2>"$work/xdotool.err") || _status=$?
        if [ "$_status" -eq 0 ]; then
            [ -z "$_found" ] || printf '%s\n' "$_found"
            return 0
        fi
        # No window matches: status 1 and nothing said.
        [ -s "$work/xdotool.err" ] || return 0
        if ! grep -q 'BadWindow' "$work/xdotool.err" || [ "$_tries" -ge 100 ]; then
            cat "$work/xdotool.err" >&2
            fail "xdotool search $* (status $_status, $_tries times asked again)"
        fi
        _tries=$((_tries + 1))
    done
}
# The first window found, or nothing. A window Wine shows for a moment while
# a program starts is not the one sought: it must still be there a moment
# later, or it is not told.
first_window() {
    _windows=$(windows "$@") || exit 1
    _first=$(printf '%s\n' "$_windows" | sed -n 1p)
    [ -n "$_first" ] || return 0
    sleep 0.2
    _windows=$(windows "$@") || exit 1
    printf '%s\n' "$_windows" | grep -x "$_first" || true
}

emulator=$root/build/bin/printer-emulator
if [ ! -x "$emulator" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target printer-emulator >/dev/null
fi

temp_dir work
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Wine server detaches from the script: wineserver -k ends this prefix's.
cleanup_first() { wineserver -k 2>/dev/null || true; }
cleanup_start

# The display first: Wine's desktop process, started with the prefix, draws
# on the display it finds then.
start_private_display "$work" 1600x900x24
mkdir -p "$WINEPREFIX"
wineserver -p >"$work/wineserver.log" 2>&1
wineboot -i >"$work/wineboot.log" 2>&1 || {
    cat "$work/wineboot.log" >&2
    fail "wineboot -i"
}
rm -f "$WINEPREFIX"/dosdevices/com*

name=$(basename "$zip" .zip)
unzip -q "$zip" -d "$WINEPREFIX/drive_c" || fail "unzip $zip"
folder="$WINEPREFIX/drive_c/$name"
for text in LIESMICH.txt README.txt LICENCJE/SOURCES.txt LICENCJE/Qt-LGPL-3.0.txt; do
    [ -s "$folder/$text" ] || fail "the zip has no $text"
done
# How to find the COM number a USB adapter got and how to give it to the bench,
# with a .cmd to start it so.
for said in "LIESMICH.txt:Porty (COM i LPT)" "LIESMICH.txt:Menedżer urządzeń" \
    "README.txt:Device Manager" "README.txt:Porty (COM i LPT)"; do
    grep -qF "${said#*:}" "$folder/${said%%:*}" || fail "${said%%:*} does not say \"${said#*:}\""
done
for text in LIESMICH.txt README.txt; do
    for line in 'set KESTRANE_COM2=\\.\COM7' 'start "" "%~dp0parag.exe"' '"nazwa portu"'; do
        grep -qF "$line" "$folder/$text" || fail "$text lacks $line"
    done
done

start_emulator "$emulator" --link "$WINEPREFIX/dosdevices/com2" --seed 7 --nak-rate 0.05 \
    --silent-rate 0.02 --corrupt-rate 0.05 --garbage-rate 0.05 \
    >"$work/printout.txt" 2>"$work/emulator.log" || {
    cat "$work/emulator.log" >&2
    fail "the printer emulator did not start"
}

# The trace in the user's temporary folder under a name outside ASCII, as the
# Windows user's own path may be.
trace='C:\users\'"$(id -un)"'\Temp\ślad-łącza.trace'
# Wine reports each DLL it loads (+loaddll) and each file it opens (+file),
# with its path.
(cd "$folder" && exec setsid env KESTRANE_TRACE="$trace" WINEDEBUG=-all,+loaddll,+file wine parag.exe) \
    >"$work/parag.log" 2>&1 &
bench=$!
track_process "$bench"
window=""
for _ in $(seq 600); do
    window=$(first_window --name "^Test biblioteki$") || exit 1
    [ -z "$window" ] || break
    process_runs "$bench" || {
        cat "$work/parag.log" >&2
        fail "parag.exe ended before its window came up"
    }
    sleep 0.1
done
[ -n "$window" ] || fail "no window \"Test biblioteki\" within 60 s"
echo "test-windows-zip: parag.exe came up in $(($(date +%s) - started)) s"
sleep 2 # the first paint, and the plug-ins loaded

missing=""
# Every translation of the zip is opened from the zip's folder, not only
# shipped: Wine's lines read 'CreateFileW L"C:\\<folder>\\translations\\qtbase_pl.qm" ...'.
translations=$(cd "$folder" && find . -name '*.qm' | sed 's|^\./||')
[ -n "$translations" ] || fail "the zip has no translation (translations/qtbase_pl.qm)"
for file in $translations; do
    windows_path=$(printf '%s' "$name/$file" | sed 's|/|\\\\|g')
    grep -F "CreateFileW L\"" "$work/parag.log" | grep -qiF "$windows_path\"" ||
        missing="$missing $file"
done
[ -z "$missing" ] || fail "parag.exe did not open these translations of the zip:$missing"
echo "test-windows-zip: every translation of the zip is opened:" $translations

# Positions inside the window (no window manager: it is where it placed itself).
xdotool windowmove "$window" 0 0
sleep 0.5
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }
click 27 36   # toolbar: "Inicjuj port"
# The port is open once a process besides the emulator holds the emulator's
# terminal: Wine keeps the Unix side of a Windows handle open.
line=$(readlink "$WINEPREFIX/dosdevices/com2")
port_open() {
    for _fds in /proc/[0-9]*/fd; do
        [ "$_fds" != "/proc/$emulator_pid/fd" ] || continue
        ls -l "$_fds" 2>/dev/null | grep -q " -> $line\$" && return 0
    done
    return 1
}
wait_for "$bench" "COM2 opened through \"Inicjuj port\"" port_open ||
    fail "\"Inicjuj port\" did not open COM2 ($line)"
click 57 8    # menu bar: "Testy"
xdotool key t # "&Test Bajtu Statusu"
sleep 8
if [ -n "$screenshot" ]; then
    xdotool mousemove --window "$window" 300 250 # no tooltip in the picture
    sleep 1
    import -window root -crop 600x420+0+0 +repage docs/screenshot-windows.png
fi
xdotool key F10
sleep 2

# The tally of what the emulator answered, and the trace of what the library
# got: the same number of status requests.
kill -USR2 "$emulator_pid"
for _ in $(seq 50); do
    grep -q '^tally:' "$work/emulator.log" && break
    sleep 0.1
done
tally=$(grep '^tally:' "$work/emulator.log" | tail -n 1)
requests=$(echo "$tally" | sed -n 's/.* requests=\([0-9]*\).*/\1/p')
[ -n "$requests" ] && [ "$requests" -gt 0 ] ||
    fail "the emulator saw no request from parag.exe on COM2 ($tally)"
trace_file="$WINEPREFIX/drive_c/users/$(id -un)/Temp/ślad-łącza.trace"
[ -f "$trace_file" ] || fail "no trace at $trace"
traced=$(grep -c ' exchange port=2 sequence=' "$trace_file" || true)
[ "$traced" -eq "$requests" ] ||
    fail "the trace holds $traced exchanges, the emulator counted $requests requests ($tally)"
echo "test-windows-zip: the status-byte test on COM2: $requests requests, the same in the" \
    "trace; $tally"

xdotool key ctrl+F10 # "&Koniec"
status=0
for _ in $(seq 100); do
    process_runs "$bench" || break
    sleep 0.1
done
process_runs "$bench" && fail "parag.exe did not end on Ctrl+F10 (Koniec)"
wait "$bench" || status=$?
untrack_process "$bench"
[ "$status" -eq 0 ] || fail "parag.exe ended with status $status"

# parag-burnin.exe from the same folder, on the zip's DLLs alone: the report of
# the bench's own trace, with the page's three plots painted on the Windows
# platform plug-in, counting the trace's requests. Both names outside ASCII,
# given on the command line as a Windows user types them.
(cd "$folder" && exec wine parag-burnin.exe --from-trace "$trace" \
    --report 'C:\users\'"$(id -un)"'\Temp\raport-łódź') \
    >"$work/burnin.log" 2>&1 || {
    cat "$work/burnin.log" >&2
    fail "parag-burnin.exe --from-trace"
}
burnin_report="$WINEPREFIX/drive_c/users/$(id -un)/Temp/raport-łódź"
for file in report.json report.xml report.html; do
    [ -s "$burnin_report/$file" ] || fail "parag-burnin.exe wrote no $file"
done
[ "$(grep -o 'src="data:image/png;base64,' "$burnin_report/report.html" | wc -l)" -eq 3 ] ||
    fail "the report.html of parag-burnin.exe has not its three plots"
grep -q "\"requests\": $requests," "$burnin_report/report.json" ||
    fail "the report of parag-burnin.exe does not count the trace's $requests requests"
echo "test-windows-zip: parag-burnin.exe: the report of the trace, $requests requests, 3 plots"

kill "$emulator_pid" 2>/dev/null || true

# ---- The launcher alone, with no COM port mapped --------------------------
rm -f "$WINEPREFIX"/dosdevices/com*
launcher="Uruchom z emulatorem drukarki.cmd"
[ -f "$folder/$launcher" ] || fail "the zip has no $launcher"
temp_folder="$WINEPREFIX/drive_c/users/$(id -un)/Temp"
desk_trace='C:\users\'"$(id -un)"'\Temp\stanowisko.trace'
# The Wine processes of this prefix running one of the zip's programs.
desk_processes() {
    for _proc in /proc/[0-9]*; do
        { tr '\0' '\n' <"$_proc/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" ||
            continue
        _command=$({ tr '\0' ' ' <"$_proc/cmdline"; } 2>/dev/null) || continue
        case $_command in
        *printer-emulator.exe* | *printer-panel.exe* | *parag.exe*)
            echo "${_proc#/proc/}: $_command" ;;
        esac
    done
    return 0
}
[ -z "$(desk_processes)" ] || fail "programs of the zip still run: $(desk_processes)"
(cd "$folder" && exec setsid env KESTRANE_TRACE="$desk_trace" WINEDEBUG=-all,+loaddll \
    wine cmd /c "$launcher") >"$work/desk.log" 2>&1 &
launcher_pid=$!
track_process "$launcher_pid"
# The cmd ends once the emulator is started: no console stays to be closed.
for _ in $(seq 300); do
    process_runs "$launcher_pid" || break
    sleep 0.1
done
process_runs "$launcher_pid" && fail "the launcher's cmd still runs after 30 s"
launcher_status=0
wait "$launcher_pid" || launcher_status=$?
untrack_process "$launcher_pid"
[ "$launcher_status" -eq 0 ] || fail "the launcher's cmd ended with status $launcher_status"
desk_window=""
panel_window=""
for _ in $(seq 600); do
    desk_window=$(first_window --name "^Test biblioteki$") || exit 1
    panel_window=$(first_window --name "^Panel drukarki") || exit 1
    [ -z "$desk_window" ] || [ -z "$panel_window" ] || break
    sleep 0.1
done
[ -n "$desk_window" ] || fail "the launcher brought up no bench (\"Test biblioteki\") in 60 s"
[ -n "$panel_window" ] || fail "the launcher brought up no panel (\"Panel drukarki\") in 60 s"
# The emulator's paper and messages, in the user's temporary folder.
paper=$(ls "$temp_folder"/printer-emulator-*.txt 2>/dev/null | head -n 1)
[ -n "$paper" ] || fail "no printer-emulator-*.txt in $temp_folder"
address=$(head -n 1 "$paper" | tr -d '\r')
port=${address##*:}
case $address in
socket://127.0.0.1:[0-9]*) ;;
*) fail "the emulator's first line is \"$address\", not its loopback port" ;;
esac
panel_title=$(xdotool getwindowname "$panel_window")
case $panel_title in
*"-$port") ;;
*) fail "the panel (\"$panel_title\") is not on the pipe of the printer on port $port" ;;
esac
echo "test-windows-zip: the launcher brought up the bench and the panel on $address" \
    "(\"$panel_title\"); its cmd has ended"
sleep 2
click_desk() { xdotool mousemove --window "$desk_window" "$1" "$2" click 1; sleep 0.5; }
click_desk 27 36 # toolbar: "Inicjuj port"
connected() { grep -q "client 127.0.0.1:[0-9]* connected" "$paper"; }
for _ in $(seq 100); do
    connected && break
    sleep 0.1
done
connected || fail "\"Inicjuj port\" did not connect Com2 to the emulator on $address"
click_desk 57 8 # menu bar: "Testy"
xdotool key p   # "&Paragon w trybie blokowym"
for _ in $(seq 100); do
    grep -q "KASZKA MANNA" "$paper" && break
    sleep 0.1
done
grep -q "KASZKA MANNA" "$paper" || fail "the block-mode receipt is not on the emulator's paper"
sleep 1
click_desk 57 8 # menu bar: "Testy"
xdotool key t   # "&Test Bajtu Statusu"
sleep 6
if [ -n "$screenshot" ]; then
    xdotool mousemove 0 899 # no tooltip in the picture
    sleep 1
    import -window root -trim +repage docs/screenshot-windows-desk.png
fi
xdotool mousemove --window "$desk_window" 300 250
xdotool key F10
sleep 2
xdotool key ctrl+F10 # "&Koniec": the emulator and the panel end with the bench
# The pointer moved meanwhile: Qt's event loop under Wine may sleep through
# the exit "Koniec" posts until the next event (docs/windows.md).
for step in $(seq 150); do
    [ -n "$(desk_processes)" ] || break
    xdotool mousemove --window "$desk_window" 300 $((250 + step % 2)) 2>/dev/null || true
    sleep 0.1
done
left=$(desk_processes)
[ -z "$left" ] || fail "after \"Koniec\" these still run: $left"
desk_tally=$(grep '^tally:' "$paper" | tail -n 1)
desk_requests=$(echo "$desk_tally" | sed -n 's/.* requests=\([0-9]*\).*/\1/p')
[ -n "$desk_requests" ] && [ "$desk_requests" -gt 0 ] ||
    fail "the emulator of the launcher counted no request ($desk_tally)"
desk_traced=$(grep -c ' exchange port=2 sequence=' "$temp_folder/stanowisko.trace" || true)
[ "$desk_traced" -eq "$desk_requests" ] ||
    fail "the trace holds $desk_traced exchanges, the emulator counted $desk_requests ($desk_tally)"
echo "test-windows-zip: the receipt on the emulator's paper, $desk_requests requests in its" \
    "tally and the trace; after \"Koniec\" no emulator or panel runs"
# The launcher's printer answers at the line speed the bench opens Com2 at
# (9600 baud, 8N1: ten bits a byte), as a real one does: no exchange of the
# trace is over before its request and reply could cross such a line (the
# trace's ms are whole milliseconds, so one is given).
unpaced=$(awk '/ exchange port=2 / && / result=0 / {
    request = ""; received = ""; ms = -1
    for (i = 1; i <= NF; ++i) {
        if ($i ~ /^request=/) request = substr($i, 9)
        else if ($i ~ /^received=/) received = substr($i, 10)
        else if ($i ~ /^ms=/) ms = substr($i, 4) + 0
    }
    gsub(/[0-9]+:/, "", received); gsub(/,/, "", received)
    bytes = (length(request) + length(received)) / 2
    if (ms < int(bytes * 10 * 1000 / 9600) - 1) { print; exit }
}' "$temp_folder/stanowisko.trace")
[ -z "$unpaced" ] ||
    fail "the launcher's printer answered faster than a 9600-baud line carries it: $unpaced"
echo "test-windows-zip: the launcher's printer answers at 9600 baud, the bench's speed"

# A second double-click while one runs: a second printer on another port,
# with a pipe, a panel and a bench of its own.
for run in 1 2; do
    (cd "$folder" && exec wine cmd /c "$launcher") >"$work/desk-$run.log" 2>&1 ||
        fail "the launcher's cmd ended with status $? (run $run)"
done
panel_titles() {
    _titles=$(windows --name "^Panel drukarki" getwindowname %@) || exit 1
    printf '%s\n' "$_titles" | sed '/^$/d' | sort -u
}
for _ in $(seq 600); do
    titles=$(panel_titles) || exit 1
    [ "$(printf '%s\n' "$titles" | sed '/^$/d' | wc -l)" -lt 2 ] || break
    sleep 0.1
done
[ "$(printf '%s\n' "$titles" | sed '/^$/d' | wc -l)" -eq 2 ] ||
    fail "two double-clicks brought up these panels: $(printf '%s\n' "$titles" | tr '\n' ' ')"
# Two benches, the same two a moment later (not one passing window of Wine's).
for _ in $(seq 300); do
    benches=$(windows --onlyvisible --name "^Test biblioteki$") || exit 1
    if [ "$(echo "$benches" | wc -w)" -ge 2 ]; then
        sleep 0.2
        again=$(windows --onlyvisible --name "^Test biblioteki$") || exit 1
        [ "$again" != "$benches" ] || break
    fi
    sleep 0.1
done
[ "$(echo "$benches" | wc -w)" -eq 2 ] || fail "two double-clicks brought up no two benches"
echo "test-windows-zip: a second double-click: a second printer beside the first:" \
    "$(printf '%s\n' "$titles" | tr '\n' ' ')"
# The two benches lie one on the other: apart first, then "Koniec" clicked
# in each.
y=0
for bench_window in $benches; do
    xdotool windowmove "$bench_window" 0 "$y"
    y=$((y + 450))
done
sleep 1
for bench_window in $benches; do
    xdotool mousemove --window "$bench_window" 101 8 click 1 # menu bar: "Koniec"
    for step in $(seq 200); do
        shown=$(windows --onlyvisible --name "^Test biblioteki$") || exit 1
        printf '%s\n' "$shown" | grep -qx "$bench_window" || break
        xdotool mousemove --window "$bench_window" 300 $((250 + step % 2)) 2>/dev/null || true
        sleep 0.1
    done
done
for _ in $(seq 150); do
    [ -n "$(desk_processes)" ] || break
    sleep 0.1
done
left=$(desk_processes)
[ -z "$left" ] || fail "after \"Koniec\" in both benches these still run: $left"

# The emulator killed while the bench runs the status-byte test: the panel
# goes with it, the bench stays and counts the failures.
kill_trace='C:\users\'"$(id -un)"'\Temp\zabity.trace'
kill_trace_file="$temp_folder/zabity.trace"
(cd "$folder" && exec env KESTRANE_TRACE="$kill_trace" wine cmd /c "$launcher") \
    >"$work/desk-killed.log" 2>&1 || fail "the launcher's cmd ended with status $?"
desk_window=""
for _ in $(seq 600); do
    desk_window=$(first_window --onlyvisible --name "^Test biblioteki$") || exit 1
    [ -z "$desk_window" ] || break
    sleep 0.1
done
[ -n "$desk_window" ] || fail "the launcher brought up no bench in 60 s (third run)"
paper=$(ls -t "$temp_folder"/printer-emulator-*.txt | head -n 1)
for _ in $(seq 100); do
    grep -q "bench started" "$paper" && break
    sleep 0.1
done
address=$(head -n 1 "$paper" | tr -d '\r')
port=${address##*:}
sleep 2
xdotool windowmove "$desk_window" 0 0
sleep 0.5
click_desk 27 36 # toolbar: "Inicjuj port"
for _ in $(seq 100); do
    connected && break
    sleep 0.1
done
connected || fail "\"Inicjuj port\" did not connect Com2 to the emulator on $address (third run)"
click_desk 57 8 # menu bar: "Testy"
xdotool key t   # "&Test Bajtu Statusu"
sleep 2
emulator_process=$(desk_processes | grep 'printer-emulator\.exe' | cut -d: -f1)
[ -n "$emulator_process" ] || fail "no printer-emulator.exe runs (third run)"
kill -KILL "$emulator_process"
for _ in $(seq 100); do
    desk_processes | grep -q 'printer-panel\.exe' || break
    sleep 0.1
done
desk_processes | grep -q 'printer-panel\.exe' && fail "the panel outlived its killed emulator"
desk_processes | grep -q 'parag\.exe' || fail "the bench ended with its killed emulator"
sleep 2
failed_exchanges=$(grep ' exchange port=2 ' "$kill_trace_file" | grep -vc ' result=0 ' || true)
[ "$failed_exchanges" -gt 0 ] || fail "no failed exchange in the trace after the emulator was killed"
# Started again on the same port, an emulator under Wine at times finds the
# port still taken by the killed one's (error 10048, for minutes): that
# recovery is tested on Linux (tests/link/network_recovery_test.cpp), not here.
echo "test-windows-zip: the emulator killed: the panel went with it, the bench ran on and" \
    "counted $failed_exchanges failed exchanges"
xdotool mousemove --window "$desk_window" 300 250
xdotool key F10
sleep 1
xdotool mousemove --window "$desk_window" 101 8 click 1 # menu bar: "Koniec"
for step in $(seq 200); do
    desk_processes | grep -q 'parag\.exe' || break
    xdotool mousemove --window "$desk_window" 300 $((250 + step % 2)) 2>/dev/null || true
    sleep 0.1
done
desk_processes | grep -q 'parag\.exe' && fail "the bench did not end on \"Koniec\" (third run)"

# Every DLL of the zip is loaded by one of its programs, from the zip's
# folder: Wine's lines read 'Loaded L"C:\\<folder>\\platforms\\qwindows.dll" at ...'.
missing=""
for file in $(cd "$folder" && find . -name '*.dll' | sed 's|^\./||'); do
    windows_path=$(printf '%s' "$name/$file" | sed 's|/|\\\\|g')
    cat "$work/parag.log" "$work/desk.log" | grep -F "Loaded L\"" |
        grep -qiF "$windows_path\"" || missing="$missing $file"
done
[ -z "$missing" ] || fail "the zip's programs did not load these files of the zip:$missing"
echo "test-windows-zip: every DLL of the zip is loaded, the platform plug-in qwindows.dll among them"
echo "test-windows-zip: passed in $(($(date +%s) - started)) s"
