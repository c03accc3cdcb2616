#!/bin/sh
# Installs what is missing, builds everything and runs every test: the CTest
# suite, the library's Windows build under Wine, the Debian packages, and the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build -j"$(nproc)"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure)
scripts/test-windows.sh
scripts/test-packages.sh
scripts/test-sanitizers.sh
