#!/usr/bin/env bash
# On a fresh machine: installs, builds, runs every test, then runs them again under ASan+UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
scripts/build.sh release
(cd build && ctest --output-on-failure -j "$(nproc)")
scripts/build.sh asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
# Leaks inside libraries we cannot mend; each line of the file names one.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j "$(nproc)")
