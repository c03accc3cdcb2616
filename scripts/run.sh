#!/bin/sh
# Installs what is missing, builds, starts the printer emulator on a
# pseudo-terminal as the library's port 2 ("Com2", the window's default) and
# starts the bench. The emulator's printouts appear in this terminal; ending
# the bench stops the emulator.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --display
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

workdir=$(mktemp -d)
emulator_pid=""
cleanup() {
    [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

build/bin/printer-emulator --link "$workdir/com2" "$@" &
emulator_pid=$!
i=0
while [ ! -e "$workdir/com2" ]; do
    i=$((i + 1))
    if [ "$i" -gt 100 ]; then
        echo "the printer emulator did not start" >&2
        exit 1
    fi
    sleep 0.05
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting the bench on a virtual X server (Xvfb) instead." >&2
    KESTRANE_COM2="$workdir/com2" xvfb-run -a build/bin/parag
else
    KESTRANE_COM2="$workdir/com2" build/bin/parag
fi
