#!/bin/sh
# A script like the project's own, for tests/scripts/cleanup.sh: makes a
# temporary directory, starts a private virtual display, a process with a
# child of its own, and then, with "wait", waits in the foreground for a
# program the way run.sh waits for the bench (with "end": ends at once).
# Writes what it started to REPORT_DIR ("processes": process id and name a
# line, itself first), and its process id to "ready" last.
# Usage: cleanup_fixture.sh SOURCE_DIR REPORT_DIR wait|end
set -eu
. "$1/scripts/lib/processes.sh"
. "$1/scripts/lib/private-display.sh"
. "$1/tests/support/checks.sh"
report=$2
cleanup_start
temp_dir dir
echo "$dir" >"$report/dir"
start_private_display "$dir" 320x240x8
echo "$DISPLAY" >"$report/display"
echo "$XAUTHORITY" >"$report/xauthority"
xdpyinfo >/dev/null 2>"$report/xdpyinfo-with-cookie.txt" && echo yes >"$report/client-with-cookie"
setsid sh -c 'sleep 300 & echo $! >"$1"; exec sleep 301' sh "$report/grandchild" &
track_process $!
wait_for $! "the process with a child" test -s "$report/grandchild"
# (Without the short-lived ones of the listing itself.)
for pid in $(process_tree $$); do
    name=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
    case $name in cat | sed | awk) ;; *) echo "$pid $name" ;; esac
done >"$report/processes"
echo "$$" >"$report/ready"
[ "$3" = end ] || run_tracked sleep 600
