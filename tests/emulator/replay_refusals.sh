#!/bin/sh
# printer-emulator --replay refuses what is not a trace it can play, at once
# and before reading it whole: a device, a FIFO without a writer, a
# directory, a file whose first line is not the header, a line longer than
# the library writes, a recorded time out of bounds. Each with its message on
# standard error and exit status 1, within a few seconds and a bounded
# memory (ulimit -v), and no line made.
# Usage: replay_refusals.sh PRINTER_EMULATOR [KILOBYTES|none]
# (the address space allowed, default 262144; none for a sanitized build)
set -u
emulator=$1
memory=${2:-262144}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

header='kestrane-trace 1'
exchange='2026-12-16T06:52:01.123Z exchange port=1 sequence=91 mode=2 request=02015B02000019BE03'

mkfifo "$work/fifo"
mkdir "$work/directory"
# 100 MB of zeros: no line end anywhere (sparse, made at once).
truncate -s 100M "$work/zeros"
{ echo "$header"; head -c 9000000 /dev/zero | tr '\0' x; echo; } >"$work/long-line"
{ echo "$header"; echo "$exchange sent=0 received=99999999999999:06 result=0 ms=1"; } >"$work/late-read"
{ echo "$header"; echo "$exchange sent=9223372036854775807 received=- result=21 ms=1"; } >"$work/late-send"
{ echo "$header"; echo "$exchange sent=-5 received=1:06 result=0 ms=1"; } >"$work/negative"
{ echo "$header"; echo "$exchange sent=0 received=3600001:06 result=0 ms=1"; } >"$work/hour-and-a-bit"

# FILE|A LINE OF STANDARD ERROR (a fixed string; WORK stands for the directory)
while IFS='|' read -r file message; do
    file=$(echo "$file" | sed "s|WORK|$work|")
    message=$(echo "$message" | sed "s|WORK|$work|")
    status=0
    # 256 MiB of address space is far more than a refusal needs.
    (if [ "$memory" != none ]; then ulimit -v "$memory"; fi
        exec timeout 10 "$emulator" --replay "$file") \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
    check_refusal "$file" "$status" 1 "$message" "$work/out" "$work/err"
done <<'CASES'
/dev/zero|printer-emulator: --replay /dev/zero: not a regular file (a trace is one)
WORK/fifo|printer-emulator: --replay WORK/fifo: not a regular file (a trace is one)
WORK/directory|printer-emulator: --replay WORK/directory: not a regular file (a trace is one)
WORK/zeros|printer-emulator: --replay WORK/zeros: not a trace of format "kestrane-trace 1" (its first line differs)
WORK/long-line|printer-emulator: --replay WORK/long-line:2: a line longer than 8388608 bytes, more than the library writes for an exchange
WORK/late-read|printer-emulator: --replay WORK/late-read:2: a recorded time outside 0 to 3600000 ms
WORK/late-send|printer-emulator: --replay WORK/late-send:2: a recorded time outside 0 to 3600000 ms
WORK/negative|printer-emulator: --replay WORK/negative:2: a recorded time outside 0 to 3600000 ms
WORK/hour-and-a-bit|printer-emulator: --replay WORK/hour-and-a-bit:2: a recorded time outside 0 to 3600000 ms
WORK/missing|printer-emulator: --replay WORK/missing: No such file or directory
CASES

verdict
