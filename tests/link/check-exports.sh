#!/bin/sh
# Fails unless the library's dynamic symbol table defines exactly the four API functions.
set -eu
found=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
expected="IsError RSSequence UnInitializePort iInitializePort "
echo "exported: $found"
[ "$found" = "$expected" ]
