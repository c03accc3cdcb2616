#!/bin/sh
# Builds the whole suite (printer-link library, emulator, window, status-byte
# test, printer commands, end-to-end tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs every test there. Any
# sanitizer report fails the stage, also one from a child process (the
# emulator) that did not change a test's result. The benchmark and the
# fuzzers (which bring their own sanitizers) are left to the ordinary build.
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
# Line tables (-g1) are all a sanitizer's report needs, and build in about
# two thirds of the time full debug information takes.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARAG_SANITIZE=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build-asan -j"$(nproc)"
built=$(date +%s)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure || status=1
if grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Undefined|Leak)" \
    Testing/Temporary/LastTest.log; then
    echo "sanitizer reports found (see above)"
    status=1
fi
echo "sanitizer stage: build $((built - started)) s, tests $(($(date +%s) - built)) s"
exit $status
