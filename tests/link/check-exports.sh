#!/bin/sh
# Fails unless the library's dynamic symbol table defines exactly the four API functions.
set -eu
# Byte order: a locale's collation may put "iInitializePort" first.
found=$(nm -D --defined-only "$1" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
expected="IsError RSSequence UnInitializePort iInitializePort "
echo "exported: $found"
[ "$found" = "$expected" ]
