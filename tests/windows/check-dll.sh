#!/bin/sh
# Fails unless the DLL exports exactly the four API functions, by their plain
# names, and imports from no DLL but Windows' own (the C++ runtime is linked in).
# Usage: check-dll.sh OBJDUMP kestrane.dll
set -eu
objdump=$1
dll=$2
# Kept in a variable, not a temporary file that an interrupted run would leave.
report=$("$objdump" -p "$dll")

exports=$(echo "$report" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                                on && NF == 0 { on = 0 }
                                on { print $NF }' | sort | tr '\n' ' ')
imports=$(echo "$report" | awk '/DLL Name:/ { print $3 }' | sort -f | tr '\n' ' ')
echo "exports: $exports"
echo "imports: $imports"

status=0
if [ "$exports" != "IsError RSSequence UnInitializePort iInitializePort " ]; then
    echo "FAIL: exports differ from the four API functions"
    status=1
fi
[ -n "$imports" ] || { echo "FAIL: no import table found"; status=1; }
for dll_name in $imports; do
    case $(echo "$dll_name" | tr 'A-Z' 'a-z') in
    # ws2_32.dll: Winsock, for the lines over TCP.
    kernel32.dll | msvcrt.dll | ntdll.dll | advapi32.dll | user32.dll | ws2_32.dll) ;;
    *)
        echo "FAIL: imports $dll_name, which is not a Windows system DLL"
        status=1
        ;;
    esac
done
exit $status
