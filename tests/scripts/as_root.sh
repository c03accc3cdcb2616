#!/bin/sh
# The hints and installs that need root name only what the machine has: the
# command as it is for root, through sudo where sudo is installed, through su
# where it is not; and install-deps.sh without sudo as an ordinary user says
# what to install as root instead of failing on a missing sudo.
# Usage: as_root.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
. "$src/scripts/lib/processes.sh"
cleanup_start
temp_dir work
. "$src/tests/support/checks.sh"
. "$src/scripts/lib/as-root.sh"

# A machine of stand-ins: id says who we are, sudo is there or not, dpkg-query
# finds nothing installed, apt-get must never be reached.
stubs() { # DIR UID WITH_SUDO
    mkdir -p "$1"
    printf '#!/bin/sh\necho %s\n' "$2" >"$1/id"
    printf '#!/bin/sh\nexit 1\n' >"$1/dpkg-query"
    printf '#!/bin/sh\necho "apt-get reached" >&2\nexit 3\n' >"$1/apt-get"
    [ "$3" = no ] || printf '#!/bin/sh\necho "sudo $*" >&2\nexit 4\n' >"$1/sudo"
    chmod +x "$1"/*
    for tool in sh grep dirname cat; do ln -s "$(command -v "$tool")" "$1/$tool"; done
}
while read -r uid with_sudo expected; do
    dir="$work/bin-$uid-$with_sudo"
    stubs "$dir" "$uid" "$with_sudo"
    shown=$(PATH="$dir" as_root_command apt-get install x11vnc)
    [ "$shown" = "$(echo "$expected" | tr '_' ' ')" ] ||
        fail "uid $uid, sudo $with_sudo: \"$shown\", expected \"$expected\""
done <<EOT
0 yes apt-get_install_x11vnc
0 no apt-get_install_x11vnc
1000 yes sudo_apt-get_install_x11vnc
1000 no su_-c_'apt-get_install_x11vnc'
EOT

# install-deps.sh as an ordinary user on a machine without sudo.
status=0
PATH="$work/bin-1000-no" sh "$src/scripts/install-deps.sh" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "install-deps.sh without sudo: status $status"
grep -q "not root and no sudo here" "$work/out" || fail "no word of the missing sudo: $(cat "$work/out")"
grep -q "^  su -c 'apt-get install --no-install-recommends .*cmake" "$work/out" ||
    fail "no su command: $(cat "$work/out")"
! grep -q "sudo apt-get\|apt-get reached\|not found" "$work/out" ||
    fail "install-deps.sh tried what is not there: $(cat "$work/out")"
# With sudo, through it.
status=0
PATH="$work/bin-1000-yes" sh "$src/scripts/install-deps.sh" >"$work/out" 2>&1 || status=$?
grep -q "^sudo apt-get update" "$work/out" || fail "install-deps.sh with sudo: $(cat "$work/out")"
[ "$failures" -ne 0 ] || echo "hints and installs name only what is there, for root and others"
verdict
