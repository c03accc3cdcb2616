#!/bin/sh
# parag-burnin.exe under Wine with file names outside ASCII, as a Windows
# user's own folder may have them: a run against a Linux printer emulator on
# the prefix's COM7, traced by the library to C:\users\<user>\Temp\...\ślad-łącza.trace,
# its report in raport-łódź; then the report of that trace (--from-trace) in
# raport-łódź-ślad. Both reports count the emulator's requests. A name that
# lost its Polish letters on the way (the narrow command line) names no file.
# Usage: burnin_unicode_wine.sh PARAG-BURNIN.EXE PRINTER-EMULATOR UTF8-LOCALE.SH
set -eu
burnin=$1
emulator=$2
# Under the POSIX locale Wine cannot map a non-ASCII Windows path at all.
# shellcheck source=/dev/null
. "$3"
use_utf8_locale

user=$(id -un)
temp="$WINEPREFIX/drive_c/users/$user/Temp"
mkdir -p "$temp"
dir=$(mktemp -d "$temp/burnin-XXXXXX")
windows_dir='C:\users\'"$user"'\Temp\'"$(basename "$dir")"
pid=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -f "$WINEPREFIX/dosdevices/com7"
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "burnin_unicode_wine: $*" >&2
    exit 1
}

rm -f "$WINEPREFIX/dosdevices/com7"
"$emulator" --link "$WINEPREFIX/dosdevices/com7" >"$dir/e7.out" 2>"$dir/e7.err" &
pid=$!
for _ in $(seq 100); do
    [ -e "$WINEPREFIX/dosdevices/com7" ] && break
    sleep 0.1
done

status=0
KESTRANE_TRACE="$windows_dir\\ślad-łącza.trace" \
    wine "$burnin" --requests 40 --report "$windows_dir\\raport-łódź" 7 >"$dir/run.out" \
    2>"$dir/run.err" || status=$?
[ "$status" = 0 ] || fail "the run: exit status $status: $(cat "$dir/run.out" "$dir/run.err")"
kill -TERM "$pid"
wait "$pid" || true
pid=""
requests=$(grep '^tally:' "$dir/e7.err" | tail -n 1 | tr ' ' '\n' | sed -n 's/^requests=//p')
[ "$requests" = 40 ] || fail "the emulator counted ${requests:-no} requests, not 40"

for file in report.json report.xml report.html; do
    [ -s "$dir/raport-łódź/$file" ] || fail "the run wrote no raport-łódź/$file"
done
grep -q '"requests": 40,' "$dir/raport-łódź/report.json" ||
    fail "raport-łódź/report.json does not count 40 requests"
[ -s "$dir/ślad-łącza.trace" ] || fail "the library wrote no ślad-łącza.trace"

status=0
wine "$burnin" --from-trace "$windows_dir\\ślad-łącza.trace" \
    --report "$windows_dir\\raport-łódź-ślad" >"$dir/trace.out" 2>"$dir/trace.err" ||
    status=$?
[ "$status" = 0 ] || fail "--from-trace: exit status $status: $(cat "$dir/trace.out" "$dir/trace.err")"
for file in report.json report.xml report.html; do
    [ -s "$dir/raport-łódź-ślad/$file" ] || fail "--from-trace wrote no raport-łódź-ślad/$file"
done
grep -q '"requests": 40,' "$dir/raport-łódź-ślad/report.json" ||
    fail "the report of the trace does not count its 40 requests"
grep -qF 'ślad-łącza.trace' "$dir/raport-łódź-ślad/report.json" ||
    fail "the report of the trace does not name it as given"
echo "burnin_unicode_wine: ok"
