#!/bin/sh
# Builds the libFuzzer targets (tests/fuzz/CMakeLists.txt) in a build of their
# own, with clang and PARAG_FUZZ, and runs each for a bounded time; fails when
# a fuzzer finds a crash or a sanitizer reports. The targets: the two frame
# decoders, the replay's trace reader, the replay responder, the Telnet reader
# of an RFC 2217 line, the reader of the emulator's fiscal memory (--state)
# and the scenario reader.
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
build=$work/build
bin=$build/bin

# Asserts stay on (-O1 -g, no NDEBUG): a failed one is a finding. Three
# compilers at a time: the rest of the machine is running tests.
{
    cmake -S "$src" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DPARAG_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DPARAG_BUILD_BENCHMARK=OFF &&
        cmake --build "$build" -j3 --target fuzz_targets
} >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log"
    echo "run-fuzz: FAILED to build the fuzz targets (log: $work/build.log)"
    exit 1
}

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
    if ! (cd "$work" && "$bin/$fuzzer" -max_total_time="$seconds" -max_len="$len" "$found" "$kept" >"$log" 2>&1); then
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
            (cd "$work" && "$bin/$fuzzer" -merge=1 -max_len="$len" "$kept" "$found" >"$work/$fuzzer.merge.log" 2>&1)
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
