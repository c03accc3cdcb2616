#!/bin/sh
# Runs the tests labelled "line" -- all that open a pseudo-terminal or start
# the printer emulator: the library, the window on the real library, the
# status-byte test and the printer commands -- again as the ordinary user
# parag-test (made if missing), so that a fault of permissions or of
# exclusive access cannot hide behind root. Run as root; run as anyone else,
# it has nothing to add (the suite ran as an ordinary user already).
#
# The checkout may sit where that user cannot enter (under /root, say), and a
# build tree cannot move: the line tests are built for this stage alone, from
# the checkout's sources, in a new directory under /tmp that the user can read
# but not write. A test that writes anywhere but /tmp fails here.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/test-user.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "test-as-user: running as $(id -un) already: nothing to run again"
    exit 0
fi
started=$(date +%s)
cleanup_start
test_user_setup
# Readable by the user whatever the caller's umask.
umask 022
temp_dir stage
chmod 755 "$stage"
build="$stage/build"
echo "test-as-user: building the line tests in $build"
# Line tables only (-g1): enough for a failure's backtrace, and quicker to
# build than full debug information.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DPARAG_BUILD_BENCHMARK=OFF >"$stage/configure.log" 2>&1 || {
    cat "$stage/configure.log" >&2
    exit 1
}
run_tracked cmake --build "$build" -j"$(nproc)" --target line-tests >"$stage/build.log" 2>&1 || {
    tail -n 40 "$stage/build.log" >&2
    echo "test-as-user: FAILED: building the line tests" >&2
    exit 1
}
built=$(date +%s)

# ctest keeps its logs in Testing/, the only place of the tree the user writes.
mkdir "$build/Testing"
test_user_owns "$build/Testing"
echo "test-as-user: running the line tests as $test_user ($(id "$test_user"))"
cd "$build"
status=0
run_tracked $as_test_user QT_QPA_PLATFORM=offscreen ctest -L line --output-on-failure || status=$?
echo "test-as-user: build $((built - started)) s, tests $(($(date +%s) - built)) s"
[ "$status" -eq 0 ] || echo "test-as-user: FAILED: line tests as $test_user" >&2
exit "$status"
