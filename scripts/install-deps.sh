#!/bin/sh
# Installs the Debian 12 packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh            build and test dependencies
#        scripts/install-deps.sh --display  also what the run and screenshot scripts need
set -eu

packages="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
clang libclang-rt-14-dev clang-format libgtest-dev"
# The Debian packages, built and checked by the test command.
packages="$packages debhelper lintian"
if [ "${1:-}" = "--display" ]; then
    packages="$packages xvfb xdotool imagemagick x11-utils fonts-dejavu-core fonts-dejavu-extra"
    # xvfb-run needs it, and --no-install-recommends leaves it out.
    packages="$packages xauth"
fi

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
