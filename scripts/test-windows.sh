#!/bin/sh
# The bench built for Windows (mingw-w64, against Qt for Windows built from
# Debian's source or taken from its cache) and tested under Wine against the
# printer emulator of the native build: the GoogleTest programs of the
# printer-link library (tests/link's sources that need no Linux, and
# kestrane.dll's Windows cases in tests/windows), the window's tests that
# need no Linux (on the scripted library, and on kestrane.dll against the
# emulator on COM2), the emulator
# and its panel built for Windows (the panel also on a virtual display,
# scripts/test-windows-panel.sh), then the zip of
# scripts/windows-zip.sh unpacked into a fresh Wine prefix, its parag.exe on a
# virtual display (scripts/test-windows-zip.sh).
# Usage: scripts/test-windows.sh     (after the native build in build/)
# Needs the packages of scripts/install-deps.sh --test.
# Ctrl-C or SIGTERM ends the tests, their emulators and the Wine server.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/programs.sh
. scripts/lib/utf8-locale.sh
use_utf8_locale
require_programs wine:wine wineserver:wine x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64
started=$(date +%s)
root=$(pwd)
build=build-windows
emulator=$root/build/bin/printer-emulator
if [ ! -x "$emulator" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build -j"$(nproc)" --target printer-emulator
fi

export WINEPREFIX="$root/$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

# One Wine server for the whole run, for this prefix alone. Wine's output goes
# to files, never into a pipe: its service processes would hold the pipe open.
cleanup_first() {
    # Emulators a failed test left running (their process ids are in the prefix).
    for pidfile in "$WINEPREFIX"/emulator-com*.pid; do
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "printer-emulato" ]; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
}
cleanup_start

# The zip first: it configures build-windows with Qt for Windows and builds
# parag.exe; then the tests in the same tree.
# Warnings are errors in our code here, as in every stage of the test command.
zip=$(PARAG_WARNINGS_AS_ERRORS=ON scripts/windows-zip.sh)
cmake -S . -B "$build" -DPRINTER_EMULATOR="$emulator" -DWINE_PREFIX="$WINEPREFIX" \
    -DPARAG_WARNINGS_AS_ERRORS=ON >"$build/configure-tests.log" 2>&1 || {
    cat "$build/configure-tests.log" >&2
    exit 1
}
echo "test-windows: building the Windows tests in $build (log: $build/build.log)"
run_tracked cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || {
    tail -n 40 "$build/build.log" >&2
    echo "test-windows: FAILED: building the Windows tests" >&2
    exit 1
}
# The library-only build (the preset windows-library, without Qt: the
# library, its tests, the rate client and the emulator) must build too:
# nothing in it may need Qt.
library_build=build-windows-library
mkdir -p "$library_build"
echo "test-windows: building without Qt for Windows in $library_build (log: $library_build/build.log)"
{
    cmake --preset windows-library -DPARAG_WARNINGS_AS_ERRORS=ON &&
        run_tracked cmake --build "$library_build" -j"$(nproc)"
} >"$library_build/build.log" 2>&1 || {
    tail -n 40 "$library_build/build.log" >&2
    echo "test-windows: FAILED: building without Qt for Windows" >&2
    exit 1
}
built=$(date +%s)

mkdir -p "$WINEPREFIX"
# A server a broken earlier run left behind would refuse a second one.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p >"$build/wineserver.log" 2>&1
# Wine's service processes start with the first Windows program and then stay
# with the server: start them here, where their output goes to a file, so
# that none of them holds the output pipe of a test (ctest would wait for it).
if [ -f "$WINEPREFIX/system.reg" ]; then
    wineboot >"$build/wineboot.log" 2>&1
else
    wineboot -i >"$build/wineboot.log" 2>&1
fi
# The COM ports are the tests' own: none of the machine's serial devices.
rm -f "$WINEPREFIX"/dosdevices/com*

# Two at a time: the tests on COM2 take turns (RESOURCE_LOCK wine_com_ports).
run_tracked ctest --test-dir "$build" --output-on-failure -j2
wineserver -k 2>/dev/null || true
# The panel's test again, with Qt's Windows platform on a virtual display.
run_tracked scripts/test-windows-panel.sh "$build"
tested=$(date +%s)

run_tracked scripts/test-windows-zip.sh "$zip"
echo "test-windows: passed in $(($(date +%s) - started)) s (Qt, zip and build $((built - started)) s," \
    "tests under Wine $((tested - built)) s, the zip $(($(date +%s) - tested)) s)"
