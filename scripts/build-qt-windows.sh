#!/bin/sh
# Builds Qt for 64-bit Windows (mingw-w64) from Debian's own source of the Qt
# installed here, once, and keeps it in a cache keyed by that version and the
# configuration below; later runs find it there in a second.
# Usage: scripts/build-qt-windows.sh     prints the installed Qt's folder as its last line
# Needs qt6-base-dev, qt6-base-dev-tools (the host's moc, rcc, uic), dpkg-dev,
# ninja-build and g++-mingw-w64-x86-64 (scripts/install-deps.sh --test).
# Environment: PARAG_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/parag),
# PARAG_QT_JOBS (default: the number of processors).
set -eu
here=$(cd "$(dirname "$0")" && pwd)

# Only what the bench and the printer's panel load: Core, Gui, Widgets,
# Network (the panel's QLocalSocket, a named pipe on Windows), Test (the
# window's tests), the Windows platform plug-in and the styles. Debian's source leaves out
# wintab.h, hence no tablet events; with OpenGL off, dynamic GL must go too.
qt_features="
-DFEATURE_sql=OFF -DFEATURE_openssl=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
-DFEATURE_dynamicgl=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
-DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF
-DFEATURE_system_zlib=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
-DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
-DFEATURE_system_doubleconversion=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
-DFEATURE_sql_sqlite=OFF"

step() { printf 'build-qt-windows: %s\n' "$*" >&2; }
fail() {
    printf 'build-qt-windows: failed while %s\n' "$current_step" >&2
    exit 1
}

current_step="checking what is installed"
for tool in dpkg-query dpkg-source apt-get cmake ninja x86_64-w64-mingw32-g++-posix sha256sum; do
    command -v "$tool" >/dev/null 2>&1 || {
        step "$tool is missing (run scripts/install-deps.sh --test)"
        fail
    }
done
source_package=$(dpkg-query -W -f='${source:Package}' qt6-base-dev 2>/dev/null) || {
    step "qt6-base-dev is not installed"
    fail
}
source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
upstream_version=${source_version%%+*}
upstream_version=${upstream_version%%-*}

# The key changes with the source version, this script's configuration and the
# toolchain file it builds with.
toolchain="$here/../cmake/mingw-w64-x86_64-posix.cmake"
key=$(printf '%s\n%s\n' "$source_version" "$qt_features" | cat - "$toolchain" | sha256sum | cut -c1-12)
cache=${PARAG_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/parag}
prefix="$cache/qt-windows/$source_version-$key"
if [ -f "$prefix/.complete" ]; then
    step "Qt $source_version for Windows found in the cache"
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache/qt-windows"
# One build at a time per cache: a second caller waits for the first.
exec 9>"$cache/qt-windows/.lock"
if ! flock -n 9; then
    step "another build of Qt for Windows is running; waiting for it"
    flock 9
fi
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

jobs=${PARAG_QT_JOBS:-$(nproc)}
step "building Qt $source_version for Windows into $prefix"
step "this takes about 75 minutes of processor time (35-40 minutes on two idle cores), once"
work="$cache/qt-windows/work-$key"
rm -rf "$prefix"

# The source: a deb-src entry for every deb entry of this machine, in an apt
# configuration of our own; the machine's own sources and lists stay untouched.
if [ ! -f "$work/source/.unpacked" ]; then
    current_step="fetching Debian's source of $source_package $source_version"
    step "$current_step"
    rm -rf "$work"
    mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" \
        "$work/download"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/; p' "$f" >"$work/apt/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$work/apt/sources.list.d/from-lists.list"
    done
    set -- -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/sources.list.d" \
        -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" \
        -o Dir::State::Status=/var/lib/dpkg/status -o Debug::NoLocking=1
    apt-get "$@" -q update >"$work/apt-update.log" 2>&1 || {
        cat "$work/apt-update.log" >&2
        fail
    }
    (cd "$work/download" && apt-get "$@" -q source --download-only "$source_package=$source_version") \
        >"$work/apt-source.log" 2>&1 || {
        cat "$work/apt-source.log" >&2
        fail
    }
    current_step="unpacking the source"
    step "$current_step"
    dpkg-source --no-check -x "$work/download/${source_package}_${source_version#*:}.dsc" "$work/source" \
        >"$work/unpack.log" 2>&1 || {
        cat "$work/unpack.log" >&2
        fail
    }
    touch "$work/source/.unpacked"
fi

current_step="configuring Qt"
step "$current_step"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S "$work/source" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF $launcher $qt_features \
    >"$work/configure.log" 2>&1 || {
    tail -40 "$work/configure.log" >&2
    fail
}

current_step="compiling Qt (log: $work/build.log)"
step "$current_step"
started=$(date +%s)
cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1 || {
    tail -40 "$work/build.log" >&2
    fail
}
step "compiled in $(($(date +%s) - started)) s"

current_step="installing Qt into the cache"
step "$current_step"
rm -rf "$prefix.partial"
cmake --install "$work/build" --strip >"$work/install.log" 2>&1 || {
    tail -20 "$work/install.log" >&2
    rm -rf "$prefix.partial"
    fail
}
printf 'Qt %s for Windows (x86_64, mingw-w64), built from Debian source package %s %s\n' \
    "$upstream_version" "$source_package" "$source_version" >"$prefix.partial/SOURCE"
current_step="copying Qt's licence texts into the cache"
cp "$work/source/LICENSES/"LGPL-3.0-only.txt "$work/source/LICENSES/"GPL-3.0-only.txt \
    "$work/source/LICENSES/"GPL-2.0-only.txt "$prefix.partial/" || {
    rm -rf "$prefix.partial"
    fail
}
touch "$prefix.partial/.complete"
mv "$prefix.partial" "$prefix"
rm -rf "$work"
step "Qt for Windows ready: $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
