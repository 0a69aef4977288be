#!/usr/bin/env bash
# Installs the Debian packages MZT needs, only those that are missing.
# Usage: scripts/deps.sh run|test|package
set -euo pipefail

common=(cmake ninja-build g++ pkg-config libftdi1-dev libusb-1.0-0-dev libssl-dev
        qt6-base-dev qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev libqt6svg6 qt6-qpa-plugins
        libgtest-dev libgmock-dev)
case "${1:-run}" in
    run) packages=("${common[@]}" xauth) ;;
    # iproute2 brings up loopback in the tests' own network namespace;
    # lintian checks the package; ser2net and openssl: the serial server and
    # the certificates of the network transport tests.
    test) packages=("${common[@]}" libbenchmark-dev clang libclang-rt-dev xvfb xauth
                    dpkg-dev file desktop-file-utils iproute2 lintian ser2net openssl) ;;
    # cpack's DEB generator finds the package's dependencies with
    # dpkg-shlibdeps (dpkg-dev) and looks at the programs with file.
    package) packages=("${common[@]}" dpkg-dev file) ;;
    *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
