#!/bin/sh
# Builds the Debian packages from this checkout (without their tests: the test
# command runs the suite anyway), fails on any lintian error or warning,
# installs them with apt-get, tries them from their installed files only, as
# the ordinary user parag-test when run as root (see scripts/lib/test-user.sh),
# purges them and checks that nothing they brought is left behind.
# It refuses to run where any of the packages is installed already: the purge
# would remove that installation. Ctrl-C or SIGTERM ends the programs it
# started and purges what it installed, like the end of the check.
# The packages and the logs stay in build/packages/.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/emulator.sh
. scripts/lib/test-user.sh
. scripts/lib/programs.sh
. scripts/lib/as-root.sh
require_programs dpkg-buildpackage:dpkg-dev dh:debhelper lintian:lintian pkg-config:pkg-config \
    cc:gcc ss:iproute2 setpriv:util-linux
root=$(pwd)
started=$(date +%s)
packages="parag printer-emulator printer-panel libkestrane0 libkestrane-dev"
work="$root/build/packages"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

fail() {
    echo "test-packages: FAILED: $*" >&2
    exit 1
}

# A package of these names on the machine is someone's installation (or one a
# killed run left behind): never purge it, ask for it to be removed.
installed=""
for p in $packages; do
    state=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case $state in "" | *not-installed) ;; *) installed="$installed $p ($state)" ;; esac
done
if [ -n "$installed" ]; then
    echo "test-packages: REFUSED: installed on this machine already:$installed." >&2
    echo "  The check installs its own build of the packages and purges them at the end," >&2
    echo "  which would remove that installation. Remove them yourself if they may go" >&2
    echo "  ($(as_root_command apt-get purge $packages)), or run the check on another machine." >&2
    exit 1
fi

# From the install on, the packages are this run's: they go at its end, also
# when it fails or is stopped (once the programs it started have ended).
purge_pending=""
cleanup_last() {
    [ -z "$purge_pending" ] || $sudo apt-get purge -y -q $packages >/dev/null 2>&1 || true
}
cleanup_start
test_user_setup

# --- build: a copy of the sources, so that the build leaves the checkout alone
# and the packages land in build/packages/ (the path stays the same from run to
# run, which lets ccache help).
rm -rf "$work"
mkdir -p "$work/parag"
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
temp_dir checked
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$checked"
temp_dir lintian_home
test_user_owns "$checked"
test_user_owns "$lintian_home"
# An empty, private HOME and nothing else of the caller's environment: no
# lintian configuration or profile but the system's.
# It starts in the copy's directory: lintian changes back to where it started,
# and the user may not enter the checkout.
lintian_status=0
(cd "$checked" && $as_test_user env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$lintian_home" \
    LC_ALL=C.UTF-8 lintian --fail-on error,warning "$checked/parag_${version}_${arch}.changes") \
    >"$work/lintian.txt" 2>&1 || lintian_status=$?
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
purge_pending=yes
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $debs \
    >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "apt-get install"
}

# True once process $1 has mapped a library matching each further argument.
has_loaded() {
    _maps=$(cat "/proc/$1/maps" 2>/dev/null) || return 1
    shift
    for _library; do
        echo "$_maps" | grep -q "$_library" || return 1
    done
}

# Ends process $1 (named $2) with SIGTERM, whose default action must end it:
# status 143 (a crash or an abort differs).
end_by_sigterm() {
    kill -TERM "$1"
    _status=0
    wait "$1" || _status=$?
    untrack_process "$1"
    [ "$_status" -eq 143 ] || fail "$2 ended with status $_status instead of by SIGTERM (143)"
}

# --- the installed files only, from here on, used by the ordinary user in a
# private directory (with a copy of the example program's sources).
temp_dir try
cp -r tests/packages "$try/example"
test_user_owns "$try"
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

$as_test_user /usr/bin/printer-emulator --help 2>"$try/help.txt" || fail "printer-emulator --help"
grep -q -- "--link PATH" "$try/help.txt" || fail "printer-emulator --help shows no options"

start_emulator $as_test_user /usr/bin/printer-emulator --link "$try/printer" \
    --control "$try/control" >"$try/printout.txt" ||
    fail "the installed printer-emulator made no line or no control socket"
emulator=$emulator_pid

# A C program built with pkg-config, another with find_package(kestrane).
$as_test_user cc -Wall -Wextra -o "$try/status-pkg-config" "$try/example/status_request.c" \
    $(pkg-config --cflags --libs kestrane) || fail "building with pkg-config kestrane"
$as_test_user cmake -S "$try/example" -B "$try/cmake" >"$try/cmake.log" 2>&1 &&
    $as_test_user cmake --build "$try/cmake" >>"$try/cmake.log" 2>&1 || {
    cat "$try/cmake.log" >&2
    fail "building with find_package(kestrane)"
}
for program in "$try/status-pkg-config" "$try/cmake/status_request"; do
    used=$(ldd "$program" | awk '$1 == "libkestrane.so.0" { print $3 }')
    [ -n "$used" ] && [ "$(readlink -f "$used")" = "$(readlink -f "$libdir/libkestrane.so.0")" ] ||
        fail "$program does not use the installed library but: $used"
    answer=$($as_test_user env KESTRANE_COM2="$try/printer" "$program") ||
        fail "$program got no status answer: $answer"
    [ "$answer" = "status byte 0x20" ] || fail "$program: unexpected answer: $answer"
done
echo "test-packages: pkg-config and find_package programs: status byte 0x20 from the emulator"

# The burn-in runner: its usage, then a short run on the emulator with no
# display at all, and its three report files; the page's plots painted.
$as_test_user /usr/bin/parag-burnin --help >"$try/burnin-help.txt" 2>&1 || fail "parag-burnin --help"
grep -q -- "--report" "$try/burnin-help.txt" || fail "parag-burnin --help shows no usage"
$as_test_user env -u DISPLAY -u WAYLAND_DISPLAY KESTRANE_COM2="$try/printer" /usr/bin/parag-burnin \
    --requests 50 --report "$try/raport" 2 >"$try/burnin.log" 2>&1 || {
    cat "$try/burnin.log" >&2
    fail "the installed parag-burnin on the emulator"
}
for file in report.json report.xml report.html; do
    [ -s "$try/raport/$file" ] || fail "the installed parag-burnin wrote no $file"
done
[ "$(grep -o 'src="data:image/png;base64,' "$try/raport/report.html" | wc -l)" -eq 3 ] ||
    fail "the installed parag-burnin's report.html has not its three plots"
echo "test-packages: parag-burnin ran 50 requests on the emulator and wrote its report"

# The bench on the offscreen platform: up once Qt has loaded the platform and
# the installed library, still up a second later, then ended with SIGTERM,
# whose default action ends it (status 143: a crash or an abort differs).
setsid $as_test_user env QT_QPA_PLATFORM=offscreen KESTRANE_COM2="$try/printer" /usr/bin/parag \
    >"$try/parag.log" 2>&1 &
bench=$!
track_process "$bench"
wait_for "$bench" "the installed parag (offscreen)" \
    has_loaded "$bench" "platforms/libqoffscreen.so" "$libdir/libkestrane.so.0" || {
    cat "$try/parag.log" >&2
    fail "the installed parag did not come up offscreen"
}
sleep 1
kill -0 "$bench" 2>/dev/null || {
    cat "$try/parag.log" >&2
    fail "parag ended by itself"
}
end_by_sigterm "$bench" parag
echo "test-packages: parag came up offscreen on the installed library and ended on SIGTERM"

# The panel on the offscreen platform: up with Qt's platform and network
# libraries, connected to the emulator's control socket a moment later, then
# ended with SIGTERM.
setsid $as_test_user env QT_QPA_PLATFORM=offscreen /usr/bin/printer-panel --control "$try/control" \
    >"$try/panel.log" 2>&1 &
panel=$!
track_process "$panel"
wait_for "$panel" "the installed printer-panel (offscreen)" \
    has_loaded "$panel" "platforms/libqoffscreen.so" "libQt6Network" || {
    cat "$try/panel.log" >&2
    fail "the installed printer-panel did not come up offscreen"
}
connected=""
for _ in $(seq 100); do
    if ss -x -p state connected | grep -q "pid=$panel,"; then
        connected=yes
        break
    fi
    sleep 0.05
done
[ -n "$connected" ] || fail "the installed printer-panel did not connect to the emulator"
end_by_sigterm "$panel" printer-panel
echo "test-packages: printer-panel came up offscreen, connected to the emulator, ended on SIGTERM"

kill -TERM "$emulator"
status=0
wait "$emulator" || status=$?
untrack_process "$emulator"
[ "$status" -eq 0 ] || fail "printer-emulator ended with status $status on SIGTERM"
[ ! -e "$try/printer" ] || fail "printer-emulator left its link behind"
[ ! -e "$try/control" ] || fail "printer-emulator left its control socket behind"

# --- purge, then nothing of the packages may be left.
purge_pending=""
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
