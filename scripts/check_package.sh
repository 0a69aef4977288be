#!/usr/bin/env bash
# Checks what an installation gets from a built build folder: the Debian
# package (cpack -G DEB) builds, declares its runtime dependencies and holds
# the programs, the desktop file, the icon, the udev rule, the README, the
# dictionaries, the man pages and the bash completion; an install into a
# temporary prefix runs without a display and finds its README there.
# Usage: scripts/check_package.sh BUILD_FOLDER
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1/CPackConfig.cmake" ]; then
    echo "usage: $0 BUILD_FOLDER (configured and built)" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo "-- cpack -G DEB"
if ! (cd "$build" && cpack -G DEB -B "$work/package") > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
deb="$(ls "$work"/package/mzt_*.deb)"
echo "$(basename "$deb"): $(du -h "$deb" | cut -f1)"

dpkg-deb -c "$deb" | awk '{ print $NF }' > "$work/files"
for path in ./usr/bin/mzt ./usr/bin/mzt-cli ./usr/bin/mzt-sim \
            ./usr/share/applications/mzt.desktop \
            ./usr/share/icons/hicolor/scalable/apps/mzt.svg \
            ./usr/share/icons/hicolor/48x48/apps/mzt.png \
            ./usr/lib/udev/rules.d/60-mzt-bridge.rules \
            ./usr/share/doc/mzt/README.md \
            ./usr/share/mzt/dict/DICT_00.txt ./usr/share/mzt/dict/DICT_01.txt \
            ./usr/share/doc/mzt/copyright ./usr/share/doc/mzt/changelog.gz \
            ./usr/share/man/man1/mzt.1.gz ./usr/share/man/man1/mzt-cli.1.gz \
            ./usr/share/man/man1/mzt-sim.1.gz \
            ./usr/share/bash-completion/completions/mzt-cli; do
    grep -qxF "$path" "$work/files" || fail "the package lacks $path"
done
if grep -q '/tests\?/\|gtest\|\.a$' "$work/files"; then
    fail "the package holds test or build files: $(grep '/tests\?/\|gtest\|\.a$' "$work/files" | head -3)"
fi
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6multimedia6 libqt6network6 libftdi1-2 libusb-1.0-0; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib"
done
# The README's pictures are installed where its links point.
for picture in $(grep -o 'docs/screenshots/[^)]*\.png' "$here/README.md"); do
    grep -qxF "./usr/share/doc/mzt/$picture" "$work/files" || fail "the package lacks $picture"
done
# Debian's package checker: its errors fail the check, its warnings are shown.
if command -v lintian > /dev/null; then
    lintian --allow-root --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1 || true
    cat "$work/lintian"
    if grep -q '^E: ' "$work/lintian"; then
        fail "lintian reports errors"
    fi
else
    fail "lintian is not installed"
fi
dpkg-deb -e "$deb" "$work/control"
grep -q "dialout" "$work/control/postinst" && grep -q "plugdev" "$work/control/postinst" ||
    fail "the post-install note does not name the groups dialout and plugdev"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$here/resources/linux/mzt.desktop" || fail "desktop file"
fi

echo "-- cmake --install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --strip > "$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install"; }
# No display: --help and --version must answer before Qt looks for one.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
version="$("${nodisplay[@]}" "$prefix/bin/mzt-cli" --version)" || fail "mzt-cli --version"
echo "$version"
[[ "$version" =~ ^mzt-cli\ [0-9]+\.[0-9]+\.[0-9]+\ \(commit\ [0-9a-z-]+\)$ ]] ||
    fail "mzt-cli --version printed '$version'"
if [ -x "$prefix/bin/mzt" ]; then
    "${nodisplay[@]}" "$prefix/bin/mzt" --version | grep -q '^mzt [0-9]' || fail "mzt --version"
    "${nodisplay[@]}" "$prefix/bin/mzt" --help > "$work/help" || fail "mzt --help"
    grep -qxF "README: $prefix/share/doc/mzt/README.md" "$work/help" ||
        fail "the installed mzt does not name its README: $(grep README "$work/help")"
fi
"$prefix/bin/mzt-cli" --simulate info | grep -q '^serialNumber=<' || fail "installed mzt-cli --simulate info"

if [ "$failures" -ne 0 ]; then
    echo "$failures package checks failed" >&2
    exit 1
fi
echo "package checks passed"
