#!/usr/bin/env bash
# Sets up what MZT needs, builds it and runs it. Without an attached
# controller it runs on the simulated controller.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" run
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMZT_BENCH=OFF > /dev/null
cmake --build "$here/build/release" --target mzt mzt-cli mzt-sim
# MZT keeps its settings, log and files in its working folder.
mkdir -p "$here/work"
cd "$here/work"
# Without an attached bridge (a USB serial port or the bridge vendor's USB
# id) and without options, MZT runs on the simulated controller.
if [ $# -eq 0 ]; then
    attached=""
    for port in /dev/ttyUSB* /dev/ttyACM*; do
        [ -e "$port" ] && attached=yes
    done
    if grep -qsx 0403 /sys/bus/usb/devices/*/idVendor 2>/dev/null; then
        attached=yes
    fi
    if [ -z "$attached" ]; then
        set -- --simulate
    fi
fi
exec "$here/build/release/mzt" "$@"
