#!/bin/sh
# Builds the libFuzzer targets with clang straight from the sources and runs
# each for a bounded time; fails when a fuzzer finds a crash or a sanitizer
# reports. The targets: the two frame decoders, the replay's trace reader,
# the replay responder, the Telnet reader of an RFC 2217 line, the reader of
# the emulator's fiscal memory (--state) and the scenario reader.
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
    -I$src/protocol/wire/include -I$src/protocol/printer/include -I$src/protocol/text/include \
    -I$src/protocol/control_channel/include -I$src/protocol/trace_format/include \
    -I$src/emulator/include -I$src/kestrane/include"

# The wire format, the ground of both decoders.
wire="$src/protocol/wire/frame.cpp $src/protocol/wire/crc16.cpp $src/protocol/wire/frame_reader.cpp"
# The replay: the trace's format and reader, and the responder that plays it.
replay="$src/emulator/replay_trace.cpp $src/emulator/replay_file_posix.cpp \
    $src/emulator/system_error_text_posix.cpp $src/emulator/replay_responder.cpp \
    $src/protocol/control_channel/tally.cpp $src/protocol/control_channel/fields.cpp \
    $src/protocol/trace_format/trace_format.cpp $src/protocol/text/hex_text.cpp \
    $src/protocol/wire/request_decoder.cpp"

# Two at a time, in the build and in the runs: each fuzzer uses one processor.
build_fuzzer() {
    name=$1
    shift
    $cxx -o "$work/$name" "$src/tests/fuzz/$name.cpp" "$@" >"$work/$name.build.log" 2>&1 || {
        cat "$work/$name.build.log"
        echo "$name: FAILED to build"
        return 1
    }
}
build_status=0
build_fuzzer fuzz_reply_decoder "$src/protocol/wire/reply_decoder.cpp" $wire &
first=$!
# The Telnet reader is small: it builds and runs beside the first pair.
build_fuzzer fuzz_telnet_reader -I"$src/kestrane/src" "$src/kestrane/src/telnet_codec.cpp" \
    "$src/kestrane/src/rfc2217_line.cpp" &
third=$!
build_fuzzer fuzz_request_decoder "$src/protocol/wire/request_decoder.cpp" \
    "$src/emulator/responder.cpp" "$src/protocol/control_channel/tally.cpp" \
    "$src/protocol/control_channel/fields.cpp" "$src/emulator/printer_model.cpp" \
    "$src/protocol/text/cp1250.cpp" $wire ||
    build_status=1
wait "$first" || build_status=1
wait "$third" || build_status=1
build_fuzzer fuzz_trace_reader $replay $wire &
first=$!
# The state reader is small: it builds and runs beside the second pair.
build_fuzzer fuzz_state_reader "$src/emulator/fiscal_memory.cpp" $wire &
# The scenario reader is small too: it builds and runs beside the second pair.
build_fuzzer fuzz_scenario_reader "$src/emulator/scenario.cpp" \
    "$src/protocol/control_channel/fields.cpp" "$src/protocol/control_channel/protocol.cpp" \
    "$src/protocol/text/hex_text.cpp" "$src/protocol/control_channel/tally.cpp" &
third=$!
build_fuzzer fuzz_replay_responder $replay $wire || build_status=1
wait "$first" || build_status=1
wait "$third" || build_status=1
[ "$build_status" -eq 0 ] || exit 1

max_len() {
    case $1 in
    fuzz_reply_decoder | fuzz_request_decoder | fuzz_telnet_reader) echo 1024 ;;
    fuzz_state_reader) echo 8192 ;;
    fuzz_scenario_reader) echo 8192 ;;
    *) echo 16384 ;;
    esac
}

# Runs one fuzzer for the given time; its summary goes to WORK/<fuzzer>.summary.
run_fuzzer() {
    fuzzer=$1
    len=$(max_len "$fuzzer")
    kept="$src/tests/fuzz/corpus/$fuzzer"
    found="$work/$fuzzer.corpus"
    mkdir -p "$found"
    log="$work/$fuzzer.log"
    summary="$work/$fuzzer.summary"
    if ! (cd "$work" && "./$fuzzer" -max_total_time="$seconds" -max_len="$len" "$found" "$kept" >"$log" 2>&1); then
        {
            echo "$fuzzer: FAILED"
            tail -n 40 "$log"
        } >"$summary"
        return 1
    fi
    {
        echo "$fuzzer: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
        grep -E '^Done [0-9]+ runs' "$log" | sed "s/^/$fuzzer: /"
        if [ "$merge" = "merge" ]; then
            mkdir -p "$kept"
            (cd "$work" && "./$fuzzer" -merge=1 -max_len="$len" "$kept" "$found" >"$work/$fuzzer.merge.log" 2>&1)
            echo "$fuzzer: corpus in the repository: $(ls "$kept" | wc -l) inputs"
        fi
    } >"$summary"
}

status=0
run_fuzzer fuzz_reply_decoder &
first=$!
run_fuzzer fuzz_telnet_reader &
third=$!
run_fuzzer fuzz_request_decoder || status=1
wait "$first" || status=1
wait "$third" || status=1
run_fuzzer fuzz_trace_reader &
first=$!
run_fuzzer fuzz_state_reader &
run_fuzzer fuzz_scenario_reader &
third=$!
run_fuzzer fuzz_replay_responder || status=1
wait "$first" || status=1
wait "$third" || status=1
for fuzzer in fuzz_reply_decoder fuzz_request_decoder fuzz_telnet_reader fuzz_trace_reader \
    fuzz_state_reader fuzz_replay_responder fuzz_scenario_reader; do
    cat "$work/$fuzzer.summary"
done
exit $status
