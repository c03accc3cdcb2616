#!/bin/sh
# Runs the test command in a fresh Debian root, as on a new machine: a minimal
# system made with debootstrap (--variant=minbase: none of the packages a
# full installation brings, iproute2 among them), the machine's own apt
# sources, a copy of this checkout's tracked files, no cache (Qt for Windows
# is built anew) and no locale (env -i: no LANG, no LC_*). Prints the
# command's output and how long it took. Not a stage of the test command:
# the first run there takes well over an hour.
# Usage: scripts/check-fresh-root.sh [--keep] [--qt-cache] [--command CMD]
#   --keep         keep the root (in /var/tmp/parag-fresh-root) afterwards
#   --qt-cache     share this machine's cache of Qt for Windows (~/.cache/parag)
#   --command CMD  run CMD in the checkout instead of scripts/test.sh
# Needs root and debootstrap (apt-get install debootstrap). Ctrl-C or SIGTERM
# ends what runs in the root and removes it, like the end.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/programs.sh
[ "$(id -u)" -eq 0 ] || {
    echo "check-fresh-root: run it as root (it makes a root with debootstrap and chroots)" >&2
    exit 1
}
require_programs debootstrap:debootstrap chroot:coreutils mount:mount
keep=""
qt_cache=""
command=scripts/test.sh
while [ $# -gt 0 ]; do
    case $1 in
    --keep) keep=yes ;;
    --qt-cache) qt_cache=yes ;;
    --command)
        command=$2
        shift
        ;;
    *)
        echo "check-fresh-root: unknown option $1" >&2
        exit 2
        ;;
    esac
    shift
done
root=/var/tmp/parag-fresh-root
checkout=/root/parag

# What runs in the root ends, then every mount in it goes, before anything
# is removed: rm never crosses into a mounted /dev or /proc.
unmount_all() {
    for _pid in $(ls /proc | grep '^[0-9]*$'); do
        [ "$(readlink "/proc/$_pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "$_pid" 2>/dev/null
    done
    sleep 1
    for _mount in $(awk -v r="$root" 'index($2, r "/") == 1 { print $2 }' /proc/self/mounts | sort -r); do
        umount "$_mount" 2>/dev/null || umount -l "$_mount"
    done
}
cleanup_last() {
    unmount_all || true
    if [ -z "$keep" ] && ! awk -v r="$root" 'index($2, r "/") == 1 { f = 1 } END { exit !f }' /proc/self/mounts; then
        rm -rf --one-file-system "$root"
    fi
}
cleanup_start

if [ -e "$root" ]; then
    unmount_all
    rm -rf --one-file-system "$root"
fi
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
    head -n 1)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
started=$(date +%s)
echo "check-fresh-root: debootstrap --variant=minbase $suite $root $mirror"
run_tracked debootstrap --variant=minbase "$suite" "$root" "$mirror" >"/var/tmp/parag-debootstrap.log" 2>&1 || {
    tail -n 30 /var/tmp/parag-debootstrap.log >&2
    echo "check-fresh-root: FAILED: debootstrap" >&2
    exit 1
}
# The machine's own apt sources (its suites and security updates), so the
# packages are those a new machine gets.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
    : >"$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's /dev (pseudo-terminals included) and /sys as they are, as
# slaves: nothing mounted or unmounted in the root reaches the machine.
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mkdir -p "$root$checkout"
git ls-files -z | xargs -0 tar -c | tar -x -C "$root$checkout"
if [ -n "$qt_cache" ]; then
    mkdir -p "$HOME/.cache/parag" "$root/root/.cache/parag"
    mount --bind "$HOME/.cache/parag" "$root/root/.cache/parag"
fi
made=$(date +%s)
echo "check-fresh-root: root made in $((made - started)) s; running $command there, without a locale"
status=0
run_tracked chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root sh -c "cd $checkout && $command" || status=$?
echo "check-fresh-root: $command ended with status $status after $(($(date +%s) - made)) s" \
    "(root made in $((made - started)) s)"
exit "$status"
