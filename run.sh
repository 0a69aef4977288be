#!/usr/bin/env bash
# Sets up what MZT needs, builds it and runs it. Without an attached
# controller it runs on the simulated controller.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" run
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMZT_BENCH=OFF > /dev/null
cmake --build "$here/build/release" --target mzt
# MZT keeps its settings, log and files in its working folder.
mkdir -p "$here/work"
cd "$here/work"
exec "$here/build/release/mzt" "$@"
