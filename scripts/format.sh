#!/bin/sh
# Formats every C and C++ source of the project in place with the style in
# .clang-format. Needs clang-format 15 or later (InsertBraces).
set -eu
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-15}
git ls-files '*.c' '*.cpp' '*.h' | xargs "$format" -i
