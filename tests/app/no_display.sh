#!/bin/sh
# The real program where no window system can be reached: no DISPLAY, a
# display nobody serves, a platform plugin that is not there. Each time it
# must end by itself with status 1 (not abort with a core dump, not hang),
# after a line that says what is missing and how to run without a display.
# Usage: no_display.sh PARAG
set -u
parag=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
. "$(dirname "$0")/../support/checks.sh"

# NAME|VARIABLES (for env; DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are
# unset before them)
while IFS='|' read -r name variables; do
    status=0
    # shellcheck disable=SC2086
    timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $variables \
        KESTRANE_COM2=/nonexistent/parag-com2 "$parag" >"$out" 2>&1 || status=$?
    if [ "$status" -ne 1 ]; then
        fail "$name: status $status instead of 1"
    elif ! grep -q "run it with QT_QPA_PLATFORM=offscreen" "$out"; then
        fail "$name: no word on how to run without a display"
    else
        echo "ok: $name"
    fi
    sed 's/^/    /' "$out"
done <<'CASES'
no display at all|
a display nobody serves|DISPLAY=:9999
the X11 platform named, no display|QT_QPA_PLATFORM=xcb
a platform plugin that is not there|QT_QPA_PLATFORM=no-such-platform
CASES

verdict
