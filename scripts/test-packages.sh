#!/bin/sh
# Builds the Debian packages from this checkout (without their tests: the test
# command runs the suite anyway), fails on any lintian error or warning,
# installs them with apt-get, tries them from their installed files only,
# purges them and checks that nothing they brought is left behind.
# The packages and the logs stay in build/packages/.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
started=$(date +%s)
packages="parag printer-emulator printer-panel libkestrane0 libkestrane-dev"
work="$root/build/packages"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

fail() {
    echo "test-packages: FAILED: $*" >&2
    exit 1
}

emulator=""
bench=""
panel=""
cleanup() {
    for pid in $bench $panel $emulator; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Packages left installed by an interrupted run would hide what a purge leaves.
for p in $packages; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv "not-installed"; then
        $sudo apt-get purge -y -q "$p" >/dev/null
    fi
done

# --- build: a copy of the sources, so that the build leaves the checkout alone
# and the packages land in build/packages/ (the path stays the same from run to
# run, which lets ccache help).
rm -rf "$work"
mkdir -p "$work/parag" "$work/try"
tar -c --exclude-vcs --exclude='./build*' --exclude='./obj-*' --exclude='./.cache' . |
    tar -x -C "$work/parag"
if command -v ccache >/dev/null; then
    # debhelper gives the build a fresh HOME, so the cache is named here.
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
echo "test-packages: building the packages (log: build/packages/build.log)"
if ! (cd "$work/parag" &&
    DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b -Pnocheck) \
    >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    fail "dpkg-buildpackage"
fi
version=$(dpkg-parsechangelog -l "$work/parag/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
debs=""
for p in $packages; do
    deb="$work/${p}_${version}_${arch}.deb"
    [ -f "$deb" ] || fail "no package $deb"
    debs="$debs $deb"
done

# --- lintian: nothing at error or warning level. Lintian advises against
# running as root, so it runs as nobody when the test command runs as root.
# nobody may not be able to reach the checkout (under /root, say): lintian
# reads a copy of the packages.
lintian_as=""
checked="$work"
if [ "$(id -u)" -eq 0 ]; then
    lintian_as="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    checked=$(mktemp -d)
    chmod 755 "$checked"
    cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$checked"
fi
lintian_status=0
HOME=/tmp $lintian_as lintian --fail-on error,warning "$checked/parag_${version}_${arch}.changes" \
    >"$work/lintian.txt" 2>&1 || lintian_status=$?
[ "$checked" = "$work" ] || rm -rf "$checked"
if [ "$lintian_status" -ne 0 ] ||
    grep -q '^[EW]:' "$work/lintian.txt"; then
    cat "$work/lintian.txt" >&2
    fail "lintian"
fi
echo "test-packages: lintian: $(grep -c . "$work/lintian.txt" || true) lines of output"
cat "$work/lintian.txt"

# What the packages hold, and which of those paths were there before them.
for deb in $debs; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done |
    sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | sort -u >"$work/contents.txt"
while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || echo "$path"
done <"$work/contents.txt" >"$work/new-paths.txt"

# --- install from the files just built (dependencies from the archive).
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $debs \
    >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "apt-get install"
}

# --- the installed files only, from here on.
try="$work/try"
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

/usr/bin/printer-emulator --help 2>"$try/help.txt" || fail "printer-emulator --help"
grep -q -- "--link PATH" "$try/help.txt" || fail "printer-emulator --help shows no options"

/usr/bin/printer-emulator --link "$try/printer" --control "$try/control" >"$try/printout.txt" &
emulator=$!
for _ in $(seq 100); do [ -e "$try/printer" ] && break; sleep 0.05; done
[ -e "$try/printer" ] || fail "the installed printer-emulator made no line"
[ -S "$try/control" ] || fail "the installed printer-emulator made no control socket"

# A C program built with pkg-config, another with find_package(kestrane).
cc -Wall -Wextra -o "$try/status-pkg-config" tests/packages/status_request.c \
    $(pkg-config --cflags --libs kestrane) || fail "building with pkg-config kestrane"
cmake -S tests/packages -B "$try/cmake" >"$try/cmake.log" 2>&1 &&
    cmake --build "$try/cmake" >>"$try/cmake.log" 2>&1 || {
    cat "$try/cmake.log" >&2
    fail "building with find_package(kestrane)"
}
for program in "$try/status-pkg-config" "$try/cmake/status_request"; do
    used=$(ldd "$program" | awk '$1 == "libkestrane.so.0" { print $3 }')
    [ -n "$used" ] && [ "$(readlink -f "$used")" = "$(readlink -f "$libdir/libkestrane.so.0")" ] ||
        fail "$program does not use the installed library but: $used"
    answer=$(KESTRANE_COM2="$try/printer" "$program") || fail "$program got no status answer"
    [ "$answer" = "status byte 0x20" ] || fail "$program: unexpected answer: $answer"
done
echo "test-packages: pkg-config and find_package programs: status byte 0x20 from the emulator"

# The bench on the offscreen platform: up once Qt has loaded the platform and
# the installed library, still up a second later, then ended with SIGTERM,
# whose default action ends it (status 143: a crash or an abort differs).
QT_QPA_PLATFORM=offscreen KESTRANE_COM2="$try/printer" /usr/bin/parag >"$try/parag.log" 2>&1 &
bench=$!
up=""
for _ in $(seq 200); do
    maps=$(cat "/proc/$bench/maps" 2>/dev/null) || break
    if echo "$maps" | grep -q "platforms/libqoffscreen.so" &&
        echo "$maps" | grep -q "$libdir/libkestrane.so.0"; then
        up=yes
        break
    fi
    sleep 0.05
done
[ -n "$up" ] || {
    cat "$try/parag.log" >&2
    fail "the installed parag did not come up offscreen"
}
sleep 1
kill -0 "$bench" 2>/dev/null || {
    cat "$try/parag.log" >&2
    fail "parag ended by itself"
}
kill -TERM "$bench"
status=0
wait "$bench" || status=$?
bench=""
[ "$status" -eq 143 ] || fail "parag ended with status $status instead of by SIGTERM (143)"
echo "test-packages: parag came up offscreen on the installed library and ended on SIGTERM"

# The panel on the offscreen platform: up with Qt's platform and network
# libraries, connected to the emulator's control socket a moment later, then
# ended with SIGTERM.
QT_QPA_PLATFORM=offscreen /usr/bin/printer-panel --control "$try/control" >"$try/panel.log" 2>&1 &
panel=$!
up=""
for _ in $(seq 200); do
    maps=$(cat "/proc/$panel/maps" 2>/dev/null) || break
    if echo "$maps" | grep -q "platforms/libqoffscreen.so" && echo "$maps" | grep -q "libQt6Network"; then
        up=yes
        break
    fi
    sleep 0.05
done
[ -n "$up" ] || {
    cat "$try/panel.log" >&2
    fail "the installed printer-panel did not come up offscreen"
}
connected=""
for _ in $(seq 100); do
    if ss -x -p state connected 2>/dev/null | grep -q "pid=$panel,"; then
        connected=yes
        break
    fi
    sleep 0.05
done
[ -n "$connected" ] || fail "the installed printer-panel did not connect to the emulator"
kill -TERM "$panel"
status=0
wait "$panel" || status=$?
panel=""
[ "$status" -eq 143 ] || fail "printer-panel ended with status $status instead of by SIGTERM (143)"
echo "test-packages: printer-panel came up offscreen, connected to the emulator, ended on SIGTERM"

kill -TERM "$emulator"
status=0
wait "$emulator" || status=$?
emulator=""
[ "$status" -eq 0 ] || fail "printer-emulator ended with status $status on SIGTERM"
[ ! -e "$try/printer" ] || fail "printer-emulator left its link behind"
[ ! -e "$try/control" ] || fail "printer-emulator left its control socket behind"

# --- purge, then nothing of the packages may be left.
$sudo apt-get purge -y -q $packages >"$work/purge.log" 2>&1 || {
    cat "$work/purge.log" >&2
    fail "apt-get purge"
}
for p in $packages; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv "not-installed"; then
        fail "$p is still known to dpkg: $(dpkg-query -W -f='${Status}' "$p")"
    fi
    ls /var/lib/dpkg/info/"$p".* /var/lib/dpkg/info/"$p":*.* >/dev/null 2>&1 &&
        fail "dpkg still keeps files of $p"
done
left=$(while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/new-paths.txt")
[ -z "$left" ] || fail "left behind after the purge: $left"
echo "test-packages: purged, nothing left behind"
echo "test-packages: passed in $(($(date +%s) - started)) s"
