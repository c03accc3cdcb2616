#!/bin/sh
# Starts the real bench under a virtual X display, takes a picture of its
# window and writes it to docs/screenshot.png. Builds the bench if needed.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --display
[ -x build/bin/parag ] || { cmake -S . -B build && cmake --build build -j2 --target parag; }

display=":$(( $$ % 500 + 100 ))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$parag" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY="$display"

# Wait for the display, then for the window.
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
build/bin/parag &
parag=$!
for _ in $(seq 100); do xdotool search --name "Test biblioteki" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1 # let the first paint finish

window=$(xdotool search --name "Test biblioteki" | head -n 1)
mkdir -p docs
import -window "$window" docs/screenshot.png
echo "docs/screenshot.png"
