#!/bin/sh
# Builds the bench for 64-bit Windows and packs it for a Windows PC as
# build-windows/parag-<version>-windows-x86_64.zip: parag.exe, kestrane.dll
# with its header and import library, the Qt DLLs and plug-ins parag.exe
# loads, the mingw-w64 runtime DLLs, a short LIESMICH.txt/README.txt, and the
# licence texts with where Qt's source comes from. Qt for Windows is built
# once from Debian's source (scripts/build-qt-windows.sh) or taken from its
# cache; the build tree build-windows is the one scripts/test-windows.sh tests.
# Usage: scripts/windows-zip.sh     prints the zip's path as its last line, the
#                                   only one on standard output (what it does
#                                   goes to standard error)
# It configures build-windows with the preset "windows" (CMakePresets.json).
# Environment: PARAG_WARNINGS_AS_ERRORS=ON makes our code's warnings errors
# (the test command's setting; off by default).
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/processes.sh
. scripts/lib/programs.sh
require_programs cmake:cmake x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64 \
    x86_64-w64-mingw32-strip:binutils-mingw-w64-x86-64 zip:zip
root=$(pwd)
build=build-windows

fail() {
    echo "windows-zip: FAILED: $*" >&2
    exit 1
}

qt=$(scripts/build-qt-windows.sh) || fail "building Qt for Windows"
[ -f "$qt/.complete" ] || fail "scripts/build-qt-windows.sh gave no Qt for Windows: $qt"

# A tree configured for another compiler (the library alone, with the win32
# thread model) cannot take the -posix one: it starts anew.
toolchain=$root/cmake/mingw-w64-x86_64-posix.cmake
if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain" "$build/CMakeCache.txt"; then
    echo "windows-zip: $build was configured for another toolchain; configuring it anew" >&2
    rm -rf "$build"
fi
launcher=""
command -v ccache >/dev/null 2>&1 &&
    launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
mkdir -p "$build"
# shellcheck disable=SC2086
PARAG_QT_WINDOWS="$qt" cmake --preset windows \
    -DPARAG_WARNINGS_AS_ERRORS="${PARAG_WARNINGS_AS_ERRORS:-OFF}" $launcher \
    >"$build/configure.log" 2>&1 || {
    tail -n 40 "$build/configure.log" >&2
    fail "configuring $build (log: $build/configure.log)"
}
echo "windows-zip: building parag.exe, parag-burnin.exe, kestrane.dll, printer-emulator.exe" \
    "and printer-panel.exe in $build" >&2
run_tracked cmake --build "$build" -j"$(nproc)" --target parag parag-burnin printer-emulator \
    printer-panel \
    >"$build/build-zip.log" 2>&1 || {
    tail -n 40 "$build/build-zip.log" >&2
    fail "building the programs (log: $build/build-zip.log)"
}

# The folder the zip unpacks to, made afresh.
name=$(cat "$build/packaging/windows/zip-name.txt")
folder=${name%.zip}
cleanup_start
temp_dir stage
top="$stage/$folder"
mkdir -p "$top/LICENCJE"
tab=$(printf '\t')
while IFS=$tab read -r path source; do
    mkdir -p "$top/$(dirname "$path")"
    cp "$source" "$top/$path"
    case $path in
    # Debug information stays in the build tree: the DLLs of Debian's compiler
    # and ours are shipped without it (Qt is installed stripped).
    *.exe | *.dll) x86_64-w64-mingw32-strip "$top/$path" ;;
    esac
done <"$build/packaging/windows/zip-files.txt"

# The texts, with Windows line ends: the version and Qt's in the first line.
version=${folder#parag-}
version=${version%-windows-x86_64}
qt_version=$(sed -n 's/^Qt \([^ ]*\) .*/\1/p' "$qt/SOURCE")
for text in LIESMICH.txt README.txt; do
    sed -e "s/@VERSION@/$version/" -e "s/@QT_VERSION@/$qt_version/" -e 's/$/\r/' \
        "packaging/windows/$text" >"$top/$text"
done

# The launcher, with Windows line ends (cmd reads a batch file by lines).
for launcher_file in packaging/windows/*.cmd; do
    sed 's/$/\r/' "$launcher_file" >"$top/$(basename "$launcher_file")"
done

# Licences: Qt's (LGPL 3, which builds on the GPL 3), Debian's account of
# every part of Qt's source, bundled libraries included, and of the compiler's
# runtime; where the source comes from.
licences="$qt/LGPL-3.0-only.txt:Qt-LGPL-3.0.txt $qt/GPL-3.0-only.txt:Qt-GPL-3.0.txt"
licences="$licences /usr/share/doc/libqt6core6/copyright:Qt-copyright-Debian.txt"
licences="$licences /usr/share/doc/qt6-translations-l10n/copyright:Qt-translations-copyright-Debian.txt"
licences="$licences /usr/share/doc/gcc-mingw-w64-base/copyright:mingw-w64-gcc-runtime-copyright.txt"
licences="$licences /usr/share/doc/mingw-w64-common/copyright:mingw-w64-winpthreads-copyright.txt"
for pair in $licences; do
    [ -f "${pair%%:*}" ] || fail "no licence text ${pair%%:*}"
    sed 's/$/\r/' "${pair%%:*}" >"$top/LICENCJE/${pair#*:}"
done
# "qt6-base 6.4.2+dfsg-10", from "... built from Debian source package qt6-base 6.4.2+dfsg-10".
qt_source=$(sed -n 's/.*source package \(.*\)$/\1/p' "$qt/SOURCE")
{
    cat "$qt/SOURCE"
    echo
    echo "Qt is used under the GNU Lesser General Public License 3.0 (Qt-LGPL-3.0.txt,"
    echo "which refers to Qt-GPL-3.0.txt), linked dynamically and not modified by us:"
    echo "the Qt6*.dll files and the plug-ins may be replaced by other builds of the"
    echo "same Qt version. Its source is Debian's package $qt_source from the"
    echo "Debian archive as Debian ships it, its patches applied (apt-get source"
    echo "${qt_source% *}=${qt_source#* }), built with the"
    echo "project's scripts/build-qt-windows.sh, which lists the configuration."
    echo "Qt-copyright-Debian.txt lists the authors and licences of every part of that"
    echo "source, the bundled third-party libraries included."
    echo
    echo "translations/qtbase_pl.qm: Qt's Polish translation, from Debian's package"
    echo "qt6-translations-l10n $(dpkg-query -W -f '${Version}' qt6-translations-l10n 2>/dev/null)" \
        "(Qt-translations-copyright-Debian.txt), not modified by us."
    echo
    echo "libstdc++-6.dll and libgcc_s_seh-1.dll: GCC runtime libraries (GPL 3 with the"
    echo "GCC Runtime Library Exception), libwinpthread-1.dll: mingw-w64 winpthreads;"
    echo "both from Debian's mingw-w64 packages (the files mingw-w64-*-copyright.txt)."
} | sed 's/$/\r/' >"$top/LICENCJE/SOURCES.txt"

zip="$root/$build/$name"
rm -f "$zip"
(cd "$stage" && zip -q -X -r "$zip" "$folder") || fail "zip"
echo "windows-zip: $(find "$top" -type f | wc -l) files, $(du -k "$zip" | cut -f1) KB" >&2
echo "$zip"
