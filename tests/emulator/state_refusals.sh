#!/bin/sh
# printer-emulator --state refuses, at once and before serving, a state it
# cannot take as its own printer's: damaged, cut short, another program's,
# too long, not a regular file, a symbolic link, another user's file. Each
# with its message on standard error and exit status 1, no line made, and
# the file left as it was; never silently reset.
# Usage: state_refusals.sh PRINTER_EMULATOR
set -u
emulator=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

# What a refusal must leave as it was: the entry, and a regular file's bytes.
snapshot() {
    ls -ld --time-style=+%s.%N "$1"
    if [ -f "$1" ] && [ ! -L "$1" ]; then md5sum <"$1"; fi
}

good() {
    printf 'printer-emulator-state 1\nreport-number 3\nreceipts 2\nsales 40000\n'
    printf 'vat-rates 16 07 00 ff\nnames 1\nname 4b415a\nend\n'
}
# The format written now: the day's sales by rate as well.
good2() {
    printf 'printer-emulator-state 2\nreport-number 3\nreceipts 2\nsales 40000\n'
    printf 'sales-by-rate 30000 10000 0 0\n'
    printf 'vat-rates 16 07 00 ff\nnames 1\nname 4b415a\nend\n'
}
good >"$work/good"
good2 >"$work/good2"
good2 | sed 's/^sales-by-rate .*/sales-by-rate 30000 10000 0 1/' >"$work/rates-not-adding-up"
good2 | sed 's/^sales-by-rate .*/sales-by-rate 30000 10000 0/' >"$work/three-rate-sales"
good2 | sed '/^sales-by-rate /d' >"$work/no-rate-sales"
good | head -c -4 >"$work/no-end"
good | head -c -1 >"$work/cut-in-end"
good | head -n 3 >"$work/cut-early"
good | sed 's/^sales 40000$/sales 4x000/' >"$work/damaged-number"
good | sed 's/^receipts 2$/receipts 0/' >"$work/sales-without-receipts"
good | sed 's/^name 4b415a$/name 4b415/' >"$work/damaged-name"
good | sed 's/^vat-rates .*/vat-rates 16 07 00/' >"$work/three-rates"
good | sed 's/^names 1$/names 6/' >"$work/six-names"
{ good; echo extra; } >"$work/after-end"
good | sed 's/^printer-emulator-state 1$/printer-emulator-state 3/' >"$work/other-version"
printf 'kestrane-trace 1\n' >"$work/trace"
head -c 5000 /dev/zero >"$work/zeros"
mkdir "$work/directory"
mkfifo "$work/fifo"
ln -s good "$work/link"
cp "$work/good" "$work/foreign"
foreign_case=
if [ "$(id -u)" -eq 0 ] && chown nobody "$work/foreign" 2>/dev/null; then
    foreign_case="WORK/foreign|printer-emulator: --state WORK/foreign: a file of another user (uid $(id -u nobody)); not taken"
elif [ "$(stat -c %u "$0")" != "$(id -u)" ]; then
    # Not root: this script, another user's file, stands for one.
    foreign_case="$0|printer-emulator: --state $0: a file of another user (uid $(stat -c %u "$0")); not taken"
else
    echo "neither root nor another user's file at hand: that case is left out"
fi

# FILE|A LINE OF STANDARD ERROR (a fixed string; WORK stands for the directory)
while IFS='|' read -r file message; do
    [ -n "$file" ] || continue
    file=$(echo "$file" | sed "s|WORK|$work|")
    message=$(echo "$message" | sed "s|WORK|$work|")
    before=$(snapshot "$file")
    status=0
    timeout 10 "$emulator" --listen 127.0.0.1:0 --state "$file" \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
    check_refusal "$file" "$status" 1 "$message" "$work/out" "$work/err"
    after=$(snapshot "$file")
    [ "$before" = "$after" ] || fail "$file: changed by the refusal"
done <<CASES
WORK/no-end|printer-emulator: --state WORK/no-end: line 8: the file ends early (cut short?); not taken (move it away to start a new printer)
WORK/cut-in-end|printer-emulator: --state WORK/cut-in-end: line 8: the last line has no line end (cut short?); not taken (move it away to start a new printer)
WORK/cut-early|printer-emulator: --state WORK/cut-early: line 4: the file ends early (cut short?); not taken (move it away to start a new printer)
WORK/damaged-number|printer-emulator: --state WORK/damaged-number: line 4: sales is not a whole number 0 to 9999999999999; not taken (move it away to start a new printer)
WORK/sales-without-receipts|printer-emulator: --state WORK/sales-without-receipts: line 4: sales without a receipt; not taken (move it away to start a new printer)
WORK/damaged-name|printer-emulator: --state WORK/damaged-name: line 7: not a name of the names database; not taken (move it away to start a new printer)
WORK/three-rates|printer-emulator: --state WORK/three-rates: line 5: vat-rates is neither "none" nor four bytes in hex; not taken (move it away to start a new printer)
WORK/six-names|printer-emulator: --state WORK/six-names: line 6: names is not a whole number 0 to 5; not taken (move it away to start a new printer)
WORK/after-end|printer-emulator: --state WORK/after-end: line 8: more after "end"; not taken (move it away to start a new printer)
WORK/other-version|printer-emulator: --state WORK/other-version: not a state of format "printer-emulator-state 2" nor "printer-emulator-state 1" (its first line differs); not taken (move it away to start a new printer)
WORK/trace|printer-emulator: --state WORK/trace: not a state of format "printer-emulator-state 2" nor "printer-emulator-state 1" (its first line differs); not taken (move it away to start a new printer)
WORK/rates-not-adding-up|printer-emulator: --state WORK/rates-not-adding-up: line 5: sales-by-rate does not add up to sales; not taken (move it away to start a new printer)
WORK/three-rate-sales|printer-emulator: --state WORK/three-rate-sales: line 5: sales-by-rate is not four whole numbers within the day's sales bound; not taken (move it away to start a new printer)
WORK/no-rate-sales|printer-emulator: --state WORK/no-rate-sales: line 5: expected "sales-by-rate …"; not taken (move it away to start a new printer)
WORK/zeros|printer-emulator: --state WORK/zeros: longer than 4096 bytes, more than the emulator writes
WORK/directory|printer-emulator: --state WORK/directory: not a regular file (a state is one)
WORK/fifo|printer-emulator: --state WORK/fifo: not a regular file (a state is one)
WORK/link|printer-emulator: --state WORK/link: a symbolic link (not followed; a state is a file)
$foreign_case
CASES

# The same file, sound, is taken: the emulator serves (its first line is the
# port); so is one of the format before, which kept no sales by rate.
for file in good good2; do
    rm -f "$work/out"
    timeout 10 "$emulator" --listen 127.0.0.1:0 --state "$work/$file" >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    for _ in $(seq 50); do
        [ -s "$work/out" ] && break
        sleep 0.1
    done
    grep -q '^socket://127.0.0.1:' "$work/out" || fail "$file: not served: $(cat "$work/err")"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done

verdict
