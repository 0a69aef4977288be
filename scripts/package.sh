#!/usr/bin/env bash
# Builds the Debian package of MZT from the release build that run.sh also
# uses: build/release/mzt_<version>_<arch>.deb. Install it with
#   sudo apt install ./build/release/mzt_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh" package
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMZT_BENCH=OFF > /dev/null
cmake --build "$here/build/release" --target mzt mzt-cli mzt-sim
cd "$here/build/release"
cpack -G DEB
ls "$here"/build/release/mzt_*.deb
