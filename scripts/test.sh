#!/usr/bin/env bash
# On a fresh machine: installs, builds, runs every test, then runs them again under ASan+UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
scripts/build.sh release
(cd build && ctest --output-on-failure -j "$(nproc)")
scripts/build.sh asan
# Without following __tls_get_addr: the toolchain's LeakSanitizer then reads the dynamic TLS of
# libraries loaded at run time (Firebird's embedded engine) through a header it guesses, and its
# leak scan at exit can crash on a garbage range ("Tracer caught signal 11") after every test passed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:intercept_tls_get_addr=0"
# Leaks inside libraries we cannot mend; each line of the file names one.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j "$(nproc)")
