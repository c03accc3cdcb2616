#!/bin/sh
# Installs what is missing, builds everything and runs every test: the CTest
# suite, the Windows build under Wine (the library, the window's tests and the
# zip, with Qt for Windows built once into a cache: docs/windows.md), the
# Debian packages, and the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, with its line tests a second time as an ordinary
# user (when run as root). Stops at the first stage that fails. Ctrl-C or
# SIGTERM ends the running stage, which ends what it started.
set -eu
cd "$(dirname "$0")/.."
# A stage stopped by a signal may take a while to clean up (the package check
# purges what it installed).
cleanup_grace=60
. scripts/lib/processes.sh
. scripts/lib/utf8-locale.sh
# Every stage under a UTF-8 locale, whatever the caller's: the Windows stage's
# file names outside ASCII need it under Wine.
use_utf8_locale
cleanup_start
scripts/install-deps.sh --test
# Warnings are errors in our code, in this stage and the others.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DPARAG_WARNINGS_AS_ERRORS=ON
run_tracked cmake --build build -j"$(nproc)"
# Two at a time: most tests wait on a line or a time-out, not on a processor.
run_tracked env QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2
run_tracked scripts/test-windows.sh
run_tracked scripts/test-packages.sh
run_tracked scripts/test-sanitizers.sh
