#!/bin/sh
# Installs what is missing, builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build -j"$(nproc)"
scripts/test-packages.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
../scripts/test-windows.sh
