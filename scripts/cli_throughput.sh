#!/usr/bin/env bash
# Measures mzt-cli against mzt-sim on a pseudo-terminal with a slow wire
# (16 ms turnaround, 1000 bytes per second): N one-shot runs of a command
# against one batch run of the same N commands. Prints, for each, the
# transactions per second and the ratio of the ideal wire time (every frame's
# bytes at the wire's rate plus the turnaround, from the COM log) to the time
# taken.
# Usage: scripts/cli_throughput.sh BUILD_DIR [N] [COMMAND WORDS...]
#        (default: 50 times "param get 3815")
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [N] [COMMAND...]}"
count="${2:-50}"
shift $(( $# >= 2 ? 2 : 1 ))
command=("$@")
if [ ${#command[@]} -eq 0 ]; then
    command=(param get 3815)
fi
turnaround=16
rate=1000
cli="$build/mzt-cli"
work="$(mktemp -d)"

coproc SIM { exec "$build/mzt-sim" --turnaround "$turnaround" --bytes-per-second "$rate"; }
trap 'exec {SIM[1]}>&-; wait "$SIM_PID" 2>/dev/null; rm -rf "$work"' EXIT
read -r port <&"${SIM[0]}"

now_ns() { date +%s%N; }

# Transactions and ideal milliseconds of the COM logs given.
ideal() {
    awk -v t="$turnaround" -v r="$rate" '
        function hex(s,  i, v) {
            for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
            return v
        }
        / Tx:\(/ { n++; b += hex(substr($2, 5, 4)) }
        / Rx:\(/ { b += hex(substr($2, 5, 4)) }
        END { printf "%d %.1f\n", n, n * t + b * 1000 / r }' "$@"
}

report() {
    local name="$1" elapsed_ns="$2"; shift 2
    local tx ideal_ms ms
    read -r tx ideal_ms < <(ideal "$@")
    ms=$(awk -v e="$elapsed_ns" 'BEGIN { printf "%.1f", e / 1e6 }')
    awk -v name="$name" -v tx="$tx" -v ms="$ms" -v ideal="$ideal_ms" -v c="$count" 'BEGIN {
        printf "%-9s %4d commands %5d transactions %9.1f ms  %6.1f transactions/s  %6.1f commands/s  ideal wire time %8.1f ms  ratio %.2f\n",
               name, c, tx, ms, tx * 1000 / ms, c * 1000 / ms, ideal, ideal / ms }'
}

start=$(now_ns)
for ((i = 0; i < count; i++)); do
    "$cli" --port "$port" --comlog "$work/one-$i.log" "${command[@]}" > /dev/null
done
report one-shot $(( $(now_ns) - start )) "$work"/one-*.log

batch=()
for ((i = 0; i < count; i++)); do
    [ $i -gt 0 ] && batch+=(--)
    batch+=("${command[@]}")
done
start=$(now_ns)
"$cli" --port "$port" --comlog "$work/batch.log" "${batch[@]}" > /dev/null
report batch $(( $(now_ns) - start )) "$work/batch.log"
