#!/bin/sh
# Builds the whole suite (printer-link library, emulator, window, status-byte
# test, printer commands, end-to-end tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test there. Any sanitizer report
# fails the stage, also one from a child process (the emulator) that did not
# change a test's result. The benchmark and the fuzzers (which bring their own
# sanitizers) are left to the ordinary build.
#
# Run as root, the stage then runs the tests labelled "line" -- all that open a
# pseudo-terminal or start the printer emulator: the library, the window on
# the real library, the status-byte test, the printer commands -- a second
# time as the ordinary user parag-test (made if missing), so that a fault of
# permissions or of exclusive access cannot hide behind root. The checkout may
# sit where that user cannot enter (under /root, say), and a build tree cannot
# move, so as root the build goes to a new directory under /tmp that the user
# can read but not write (a test that writes anywhere but /tmp fails), removed
# at the end; as anyone else it goes to build-asan/ and stays.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/test-user.sh
cleanup_start
started=$(date +%s)
build=build-asan
if [ "$(id -u)" -eq 0 ]; then
    test_user_setup
    # Readable by the user whatever the caller's umask.
    umask 022
    temp_dir stage
    chmod 755 "$stage"
    build="$stage/build"
fi
echo "test-sanitizers: building in $build"
# Line tables (-g1) are all a sanitizer's report needs, and build in about
# two thirds of the time full debug information takes; -O1, the sanitizers'
# own advice, builds in three quarters of -O2's time on two processors and
# the tests take as long.
# Warnings are errors in our code, as in the ordinary build; the benchmark
# has no place here.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARAG_SANITIZE=ON \
    -DPARAG_WARNINGS_AS_ERRORS=ON -DPARAG_BUILD_BENCHMARK=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
run_tracked cmake --build "$build" -j"$(nproc)"
built=$(date +%s)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
status=0

# Fails when the last CTest run's log holds a sanitizer's report.
no_reports() {
    if grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Undefined|Leak)" \
        Testing/Temporary/LastTest.log; then
        echo "test-sanitizers: FAILED: sanitizer reports found (above) $1" >&2
        return 1
    fi
}

# Two at a time, as in the ordinary build: most tests wait on a line or a
# time-out, not on a processor.
run_tracked env QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 || status=1
no_reports "in the whole suite" || status=1
tested=$(date +%s)

if [ -n "$as_test_user" ]; then
    # ctest keeps its logs in Testing/, the only place of the tree the user writes.
    test_user_owns Testing
    echo "test-sanitizers: the line tests again as $test_user ($(id "$test_user"))"
    run_tracked $as_test_user QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="$ASAN_OPTIONS" \
        UBSAN_OPTIONS="$UBSAN_OPTIONS" ctest -L line --output-on-failure -j2 || {
        echo "test-sanitizers: FAILED: line tests as $test_user" >&2
        status=1
    }
    no_reports "in the line tests as $test_user" || status=1
fi
as_user=""
[ -z "$as_test_user" ] || as_user=", as $test_user $(($(date +%s) - tested)) s"
echo "test-sanitizers: build $((built - started)) s, tests $((tested - built)) s$as_user"
exit $status
