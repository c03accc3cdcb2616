#!/bin/sh
# Builds the libFuzzer targets with clang straight from the sources and runs
# each for a bounded time; fails when a fuzzer finds a crash.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR SECONDS
set -eu
src=$1
work=$2
seconds=$3
mkdir -p "$work"
cxx="clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address -I$src"

$cxx -o "$work/fuzz_reply_decoder" "$src/tests/fuzz/fuzz_reply_decoder.cpp" \
    "$src/kestrane/src/reply_decoder.cpp" "$src/protocol/wire.cpp"
$cxx -o "$work/fuzz_request_decoder" "$src/tests/fuzz/fuzz_request_decoder.cpp" \
    "$src/emulator/request_decoder.cpp" "$src/emulator/responder.cpp" "$src/emulator/tally.cpp" \
    "$src/emulator/printer_model.cpp" "$src/protocol/wire.cpp" "$src/protocol/cp1250.cpp"

status=0
for fuzzer in fuzz_reply_decoder fuzz_request_decoder; do
    corpus="$work/$fuzzer.corpus"
    mkdir -p "$corpus"
    log="$work/$fuzzer.log"
    if ! (cd "$work" && "./$fuzzer" -max_total_time="$seconds" -max_len=1024 "$corpus" >"$log" 2>&1); then
        echo "$fuzzer: FAILED"
        tail -n 40 "$log"
        status=1
        continue
    fi
    # The final stats line: executions, coverage, time.
    echo "$fuzzer: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
    grep -E '^Done [0-9]+ runs' "$log" | sed "s/^/$fuzzer: /"
done
exit $status
