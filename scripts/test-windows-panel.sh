#!/bin/sh
# printer-panel.exe's parts with Qt's Windows platform (qwindows.dll, the
# Windows style) under Wine on a private virtual display, in a Wine prefix of
# their own: the test panel_windows_tests of build-windows/ (the panel
# against printer-emulator.exe through its named pipe, kestrane.dll on a
# socket:// line to the emulator: a receipt on the panel's paper, its
# paper-out switch seen by the library as the status byte). ctest runs the
# same test on the offscreen platform.
# Usage: scripts/test-windows-panel.sh [BUILD]   (default build-windows, built)
# Ctrl-C or SIGTERM ends the test, its emulator, the display and the Wine server.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/private-display.sh
. scripts/lib/programs.sh
. scripts/lib/utf8-locale.sh
use_utf8_locale
require_programs wine:wine wineserver:wine Xvfb:xvfb xauth:xauth
build=$(cd "${1:-build-windows}" && pwd)
test_program=$build/bin/panel_windows_tests.exe

fail() {
    echo "test-windows-panel: FAILED: $*" >&2
    exit 1
}
[ -f "$test_program" ] || fail "no $test_program: build $build first"

temp_dir work
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Wine server detaches from the script: wineserver -k ends this prefix's,
# and it is waited for before the prefix goes. Wine finds a prefix's server
# by the folder's inode: a server still ending when the next script makes its
# prefix, which may get the same inode, would take that prefix for its own.
cleanup_first() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}
cleanup_start

# The display first: Wine's desktop process, started with the prefix, draws
# on the display it finds then.
start_private_display "$work" 1024x768x24
mkdir -p "$WINEPREFIX"
wineserver -p >"$work/wineserver.log" 2>&1
wineboot -i >"$work/wineboot.log" 2>&1 || {
    cat "$work/wineboot.log" >&2
    fail "wineboot -i"
}

# QtTest's report to a file: Wine's console output is not the test's.
report=$(printf 'Z:%s/report.txt' "$work" | sed 's|/|\\|g')
status=0
(cd "$build/bin" && exec setsid wine panel_windows_tests.exe -o "$report,txt") \
    >"$work/test.log" 2>&1 &
test_pid=$!
track_process "$test_pid"
wait "$test_pid" || status=$?
untrack_process "$test_pid"
cat "$work/report.txt" 2>/dev/null || cat "$work/test.log" >&2
[ "$status" -eq 0 ] || fail "panel_windows_tests ended with status $status"
grep -q 'platform: windows' "$work/report.txt" ||
    fail "the panel did not run on Qt's Windows platform"
grep -q 'style: windowsvista' "$work/report.txt" || fail "the panel did not have the Windows style"
echo "test-windows-panel: passed"
