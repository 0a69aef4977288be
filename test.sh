#!/usr/bin/env bash
# Sets up what the tests need, then builds and runs every test: the core,
# platform and widget tests, the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the shell and page tests (with the device
# thread) under ThreadSanitizer, the fuzz targets for a bounded number of
# inputs, the benchmarks (which print their figures), and the Debian package
# and an installation made from the same build. Everything but the package
# installation runs in a network namespace of its own with only loopback.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc)"
# Runs ctest in a build folder and keeps its closing line for the summary.
run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") | tee -a "$summary"
}
# Packages are installed outside; the test stages then run again in a
# private network namespace that has only loopback, so that nothing a test
# starts can reach a network.
if [ -z "${MZT_TEST_NETNS:-}" ]; then
    "$here/scripts/deps.sh" test
    if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
        exec env MZT_TEST_NETNS=1 unshare -n -- "$0" "$@"
    elif unshare -rn true 2>/dev/null; then
        exec env MZT_TEST_NETNS=1 unshare -rn -- "$0" "$@"
    fi
    echo "WARNING: no private network namespace here; the tests run with the machine's network"
else
    ip link set lo up
    echo "== the tests run in a private network namespace: loopback only"
fi
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
# Each stage says how long the one before it took; the list comes again at
# the end.
stage_name=""
stage_start=$SECONDS
stage_times=""
stage() {
    if [ -n "$stage_name" ]; then
        local took=$((SECONDS - stage_start))
        echo "-- $stage_name: ${took} s"
        stage_times+="$(printf '%6d s  %s' "$took" "$stage_name")"$'\n'
    fi
    stage_name="$1"
    stage_start=$SECONDS
    [ -z "$1" ] || echo "== $1"
}

stage "build and test"
cmake -S "$here" -B "$here/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMZT_WERROR=ON > /dev/null
cmake --build "$here/build/test" -j "$jobs"
QT_QPA_PLATFORM=offscreen run_ctest "$here/build/test"

stage "package and installation (from the same build)"
"$here/scripts/check_package.sh" "$here/build/test"

stage "benchmarks"
"$here/build/test/tests/mzt_bench" --benchmark_min_time=0.2
QT_QPA_PLATFORM=offscreen "$here/build/test/tests/mzt_window_bench"
QT_QPA_PLATFORM=offscreen "$here/build/test/tests/mzt_chart_bench"

stage "sanitizers (core and platform tests)"
cmake -S "$here" -B "$here/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMZT_WERROR=ON \
      -DMZT_WITH_QT=OFF -DMZT_SANITIZE=ON -DMZT_BENCH=OFF > /dev/null
cmake --build "$here/build/asan" -j "$jobs" --target mzt_core_tests mzt_platform_tests
run_ctest "$here/build/asan" -R '^(core|platform)$'

stage "thread sanitizer (shell, page, discovery, logger and limit tests, the device thread)"
# The widget tests under the sanitizer take longer to build: scripts/tsan.sh.
cmake -S "$here" -B "$here/build/tsan-core" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMZT_WERROR=ON \
      -DMZT_WITH_QT=OFF -DMZT_TSAN=ON -DMZT_BENCH=OFF > /dev/null
cmake --build "$here/build/tsan-core" -j "$jobs" --target mzt_tsan_tests
TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
    "$here/build/tsan-core/tests/mzt_tsan_tests" --gtest_filter='Shell*:Pages*:LineStage*:SdCardSim*:DiscoveryLoopback*:CSub*:Logger*:Limit*:MultiplexerPage*:SimLimit*' --gtest_brief=1

stage "fuzz targets"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build/fuzz" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMZT_WITH_QT=OFF -DMZT_FUZZ=ON -DMZT_BENCH=OFF > /dev/null
cmake --build "$here/build/fuzz" -j "$jobs" --target mzt_fuzzers
run_ctest "$here/build/fuzz" -L fuzz

stage ""
echo "== time per stage"
printf '%s' "$stage_times"
passed=$(awk '/tests passed, [0-9]+ tests failed out of/ {
                  n = $(NF); f = $(NF-5); total += n; failed += f }
              END { print total - failed }' "$summary")
failed=$(awk '/tests passed, [0-9]+ tests failed out of/ { failed += $(NF-5) }
              END { print failed + 0 }' "$summary")
echo "$passed passed, $failed failed"
