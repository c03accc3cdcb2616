#!/bin/sh
# Every option each of our programs accepts is in its manual page and in its
# own usage text, and every option those offer is one it accepts, so that the
# code and its docs cannot drift apart.
# What a program accepts is read from the code that parses its command line
# (the option names it compares with, or, for the Qt parser of printer-panel,
# its own --help, which Qt writes from the options it was given); what it
# documents from its manual page (docs/man, or docs/benchmark.md for the
# benchmark) and from the usage text the program itself prints.
# Usage: options_documented.sh SOURCE_DIR PRINTER_EMULATOR PRINTER_PANEL
#                              [LIBRARY_RATE [STATUS_THROUGHPUT]]
# LIBRARY_RATE and STATUS_THROUGHPUT are empty in a build without the benchmark.
set -u
src=$1
emulator=$2
panel=$3
library_rate=${4:-}
throughput=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/support/checks.sh"

# The option names (-x, --name) among the string literals of the lines given
# on standard input, one a line.
option_literals() {
    grep -oE '"--?[A-Za-z0-9?][A-Za-z0-9-]*"' | tr -d '"' | sort -u
}

# The lines of C++ file $1 from the definition of function $2 to its end (the
# first line that is only "}").
function_lines() {
    awk -v name="$2(" 'index($0, name) && $0 !~ /^[ \t]/ { inside = 1 }
                       inside { print }
                       inside && /^}$/ { exit }' "$1"
}

# A manual page as text with plain hyphens: "\-\-link" is "--link".
man_text() {
    sed 's/\\-/-/g' "$1"
}

# The named section of manual page text on standard input, up to the next.
man_section() {
    awk -v name="$1" '/^\.SH / { inside = ($2 == name) } inside { print }'
}

# Option names written anywhere in the text on standard input (as a word:
# "--pace" is not found in "--paced").
offered_options() {
    grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z?][A-Za-z0-9-]*' | sed 's/^[^-]*//' | sort -u
}

# True when option $1 is written in file $2 as a word of its own.
written_in() {
    _pattern=$(printf '%s' "$1" | sed 's/[][\\.^$*+?(){}|]/\\&/g')
    grep -qE "(^|[^A-Za-z0-9-])$_pattern([^A-Za-z0-9-]|\$)" "$2"
}

# check PROGRAM ACCEPTED_FILE DOC_NAME DOC_FILE...: every accepted option is in
# every document.
check_documented() {
    _program=$1
    _accepted=$2
    shift 2
    while [ "$#" -ge 2 ]; do
        while read -r _option; do
            written_in "$_option" "$2" || fail "$_program accepts $_option; its $1 does not say so"
        done <"$_accepted"
        shift 2
    done
}

# check_offered PROGRAM ACCEPTED_FILE DOC_NAME OFFERED_FILE: every option the
# document offers is accepted.
check_offered() {
    while read -r _option; do
        grep -qxF -- "$_option" "$2" || fail "$1's $3 offers $_option, which $1 does not accept"
    done <"$4"
}

# --- printer-emulator: its option table in emulator/options.cpp.
option_literals <"$src/emulator/options.cpp" >"$work/emulator.accepted"
[ -s "$work/emulator.accepted" ] || fail "no options found in emulator/options.cpp"
"$emulator" --help 2>"$work/emulator.usage" >/dev/null || fail "printer-emulator --help failed"
man_text "$src/docs/man/printer-emulator.1" >"$work/emulator.man"
check_documented printer-emulator "$work/emulator.accepted" \
    "manual page" "$work/emulator.man" "usage text (--help)" "$work/emulator.usage"
offered_options <"$work/emulator.usage" >"$work/emulator.usage.offered"
check_offered printer-emulator "$work/emulator.accepted" "usage text" "$work/emulator.usage.offered"
man_section OPTIONS <"$work/emulator.man" | offered_options >"$work/emulator.man.offered"
check_offered printer-emulator "$work/emulator.accepted" "manual page (OPTIONS)" \
    "$work/emulator.man.offered"

# --- printer-panel: Qt's parser; its --help lists what it accepts.
QT_QPA_PLATFORM=offscreen "$panel" --help >"$work/panel.usage" 2>&1 ||
    fail "printer-panel --help failed"
# The option column of Qt's help: "  -h, --help  Displays ...".
sed -n 's/^  \(-[^ ,]*\(, -[^ ,]*\)*\).*/\1/p' "$work/panel.usage" | tr ',' '\n' |
    sed 's/^ *//; s/ .*//' | sort -u >"$work/panel.accepted"
[ -s "$work/panel.accepted" ] || fail "no options found in printer-panel --help"
man_text "$src/docs/man/printer-panel.1" >"$work/panel.man"
check_documented printer-panel "$work/panel.accepted" "manual page" "$work/panel.man"
man_section OPTIONS <"$work/panel.man" | grep -v '^\.BI\? *-[a-z]*geometry' |
    grep -oE '(^|[^A-Za-z0-9-])--[A-Za-z][A-Za-z0-9-]*' | sed 's/^[^-]*//' | sort -u \
    >"$work/panel.man.offered"
check_offered printer-panel "$work/panel.accepted" "manual page (OPTIONS)" "$work/panel.man.offered"

# --- parag: it reads nothing of its command line (its start is tested with a
# command line full of Qt's options), so its synopsis is its name alone and its
# manual page offers no option.
man_text "$src/docs/man/parag.1" >"$work/parag.man"
man_section SYNOPSIS <"$work/parag.man" | grep -vxE '\.SH SYNOPSIS|\.B parag' >"$work/parag.offered"
man_section OPTIONS <"$work/parag.man" | grep -E '^\.(TP|IP)' >>"$work/parag.offered"
[ ! -s "$work/parag.offered" ] ||
    fail "parag takes no options; its manual page offers: $(tr '\n' ' ' <"$work/parag.offered")"

# --- library-rate: its main() and the usage line it prints.
if [ -n "$library_rate" ]; then
    function_lines "$src/bench/library_rate/library_rate.cpp" main | option_literals \
        >"$work/rate.accepted"
    "$library_rate" >/dev/null 2>"$work/rate.usage" && fail "library-rate without arguments ran"
    grep -q "^usage: library-rate" "$work/rate.usage" || fail "library-rate printed no usage"
    check_documented library-rate "$work/rate.accepted" "usage text" "$work/rate.usage"
    offered_options <"$work/rate.usage" >"$work/rate.offered"
    check_offered library-rate "$work/rate.accepted" "usage text" "$work/rate.offered"
else
    echo "library-rate: not in this build"
fi

# --- status-throughput: its parseOptions(), the usage it prints on a bad
# option, and the table of docs/benchmark.md.
if [ -n "$throughput" ]; then
    function_lines "$src/bench/status_throughput.cpp" parseOptions | option_literals \
        >"$work/throughput.accepted"
    [ -s "$work/throughput.accepted" ] || fail "no options found in parseOptions()"
    "$throughput" --no-such-option >"$work/throughput.usage" 2>&1 &&
        fail "status-throughput took --no-such-option"
    check_documented status-throughput "$work/throughput.accepted" \
        "usage text" "$work/throughput.usage" "docs/benchmark.md" "$src/docs/benchmark.md"
    offered_options <"$work/throughput.usage" >"$work/throughput.offered"
    check_offered status-throughput "$work/throughput.accepted" "usage text" \
        "$work/throughput.offered"
else
    echo "status-throughput: not in this build"
fi

verdict
