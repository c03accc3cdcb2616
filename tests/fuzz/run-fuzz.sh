#!/bin/sh
# Builds the libFuzzer targets with clang straight from the sources and runs
# each for a bounded time; fails when a fuzzer finds a crash or a sanitizer
# reports. The targets: the two frame decoders, the replay's trace reader and
# the replay responder.
#
# Each run starts from the corpus kept in the repository
# (tests/fuzz/corpus/<fuzzer>/, read only) and writes what it finds into
# WORK_DIR, so a test run never changes the checkout. With "merge" as the
# fourth argument, the inputs that add coverage are merged back into the
# repository's corpus afterwards, for a developer to commit.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR SECONDS [merge]
set -eu
mkdir -p "$2"
src=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
seconds=$3
merge=${4:-}
# Address and undefined-behaviour sanitizers: any report ends the run.
cxx="clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I$src/protocol/include -I$src/emulator/include -I$src/kestrane/include"

# The wire format, the ground of both decoders.
wire="$src/protocol/wire.cpp $src/protocol/crc16.cpp $src/protocol/frame_reader.cpp"
# The replay: the trace's format and reader, and the responder that plays it.
replay="$src/emulator/replay_trace.cpp $src/emulator/replay_responder.cpp $src/protocol/tally.cpp \
    $src/protocol/trace_format.cpp $src/protocol/hex_text.cpp $src/protocol/request_decoder.cpp"

$cxx -o "$work/fuzz_reply_decoder" "$src/tests/fuzz/fuzz_reply_decoder.cpp" \
    "$src/protocol/reply_decoder.cpp" $wire
$cxx -o "$work/fuzz_request_decoder" "$src/tests/fuzz/fuzz_request_decoder.cpp" \
    "$src/protocol/request_decoder.cpp" "$src/emulator/responder.cpp" "$src/protocol/tally.cpp" \
    "$src/emulator/printer_model.cpp" "$src/protocol/cp1250.cpp" $wire
$cxx -o "$work/fuzz_trace_reader" "$src/tests/fuzz/fuzz_trace_reader.cpp" $replay $wire
$cxx -o "$work/fuzz_replay_responder" "$src/tests/fuzz/fuzz_replay_responder.cpp" $replay $wire

# Each fuzzer with the longest input it is given: a frame for the decoders,
# a short session's trace for the replay.
max_len() {
    case $1 in
    fuzz_reply_decoder | fuzz_request_decoder) echo 1024 ;;
    *) echo 16384 ;;
    esac
}

status=0
for fuzzer in fuzz_reply_decoder fuzz_request_decoder fuzz_trace_reader fuzz_replay_responder; do
    len=$(max_len "$fuzzer")
    kept="$src/tests/fuzz/corpus/$fuzzer"
    found="$work/$fuzzer.corpus"
    mkdir -p "$found"
    log="$work/$fuzzer.log"
    if ! (cd "$work" && "./$fuzzer" -max_total_time="$seconds" -max_len="$len" "$found" "$kept" >"$log" 2>&1); then
        echo "$fuzzer: FAILED"
        tail -n 40 "$log"
        status=1
        continue
    fi
    # The final stats line: executions, coverage, time.
    echo "$fuzzer: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
    grep -E '^Done [0-9]+ runs' "$log" | sed "s/^/$fuzzer: /"
    if [ "$merge" = "merge" ]; then
        mkdir -p "$kept"
        (cd "$work" && "./$fuzzer" -merge=1 -max_len="$len" "$kept" "$found" >"$work/$fuzzer.merge.log" 2>&1)
        echo "$fuzzer: corpus in the repository: $(ls "$kept" | wc -l) inputs"
    fi
done
exit $status
