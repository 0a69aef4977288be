#!/usr/bin/env bash
# The shell and page tests under ThreadSanitizer, the widget tests that run
# the program's device thread included. test.sh runs the core part; this
# script adds the widget tests (their build takes about ten minutes on two
# cores). Any report fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cmake -S "$here" -B "$here/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMZT_WERROR=ON \
      -DMZT_TSAN=ON -DMZT_BENCH=OFF > /dev/null
tests=(ui_DeviceThreadTest ui_SystemPageTest ui_ParametersPageTest ui_MainWindowTest)
cmake --build "$here/build/tsan" -j "$jobs" --target mzt_core_tests "${tests[@]}"
# Qt is not built with the sanitizer: tests/tsan.supp ignores what happens
# inside its libraries (and the sound server's).
export TSAN_OPTIONS="suppressions=$here/tests/tsan.supp halt_on_error=1 exitcode=66"
export QT_QPA_PLATFORM=offscreen
"$here/build/tsan/tests/mzt_core_tests" --gtest_filter='Shell*:Pages*' --gtest_brief=1
for t in "${tests[@]}"; do
    "$here/build/tsan/tests/$t"
done
