#!/usr/bin/env bash
# Times a loop of N transactions (default 200: one probe and N-1 probe
# commands in one batch) of mzt-cli against mzt-sim on a pseudo-terminal,
# without wire delays, and prints the time per transaction. Run it several
# times; the figures vary with the machine's load.
# Usage: scripts/serial_latency.sh BUILD_DIR [N] [RUNS]
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [N] [RUNS]}"
count="${2:-200}"
runs="${3:-5}"
coproc SIM { exec "$build/mzt-sim"; }
trap 'exec {SIM[1]}>&-; wait "$SIM_PID" 2>/dev/null' EXIT
read -r port <&"${SIM[0]}"

input="$(for ((i = 1; i < count; i++)); do echo "raw 00 0000"; done)"
for ((r = 1; r <= runs; r++)); do
    start=$(date +%s%N)
    "$build/mzt-cli" --port "$port" batch - <<< "$input" > /dev/null
    end=$(date +%s%N)
    awk -v n="$count" -v e="$((end - start))" 'BEGIN {
        printf "%d transactions  %8.1f ms  %6.3f ms per transaction\n", n, e / 1e6, e / 1e6 / n }'
done
