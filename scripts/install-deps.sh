#!/bin/sh
# Installs the Debian 12 packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh            what the bench, library and emulator need to build
#        scripts/install-deps.sh --display  also what the run and screenshot scripts need
#        scripts/install-deps.sh --test     also what the test command needs
set -eu
. "$(dirname "$0")/lib/as-root.sh"

packages="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev"
# Qt's own texts (context menus, file dialogs) in Polish, for the bench and the panel.
packages="$packages qt6-translations-l10n"
case "${1:-}" in
--display)
    packages="$packages xvfb xdotool imagemagick x11-utils fonts-dejavu-core fonts-dejavu-extra"
    # xvfb-run needs it, and --no-install-recommends leaves it out.
    packages="$packages xauth"
    ;;
--test)
    # Fuzzers, the tests (GoogleTest, also built from its source for the
    # emulator's tests under Wine) and the formatter of scripts/format.sh.
    packages="$packages clang libclang-rt-14-dev libgtest-dev clang-format-15"
    # The Debian packages, built and checked by the test command.
    packages="$packages debhelper lintian"
    # The package check's look at the panel's connection (ss).
    packages="$packages iproute2"
    # The printer-link library's Windows build and its tests under Wine; Qt
    # for Windows built from Debian's source (scripts/build-qt-windows.sh),
    # the Windows zip, unpacked and its window found on a virtual display.
    packages="$packages wine wine64 g++-mingw-w64-x86-64 ninja-build dpkg-dev xz-utils"
    packages="$packages zip unzip xdotool"
    # The test of the scripts' clean-up and private virtual display.
    packages="$packages xvfb xauth x11-utils"
    # A serial device server we did not write, in front of the emulator: the
    # library's lines over TCP (raw and RFC 2217) are tested against it.
    packages="$packages ser2net"
    # The burn-in's report checked against its JSON Schema.
    packages="$packages python3 python3-jsonschema"
    # A real browser, headless, opens parag-burnin's report page.
    packages="$packages chromium"
    ;;
esac

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    # No sudo to ask: root must install them, with su or as root.
    echo "install-deps.sh: not root and no sudo here; install them as root:" >&2
    echo "  $(as_root_command apt-get install --no-install-recommends$missing)" >&2
    exit 1
fi
as_root apt-get update
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
