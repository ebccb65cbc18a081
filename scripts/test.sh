#!/usr/bin/env bash
# On a fresh machine: installs, builds, runs every test, then runs them again under ASan+UBSan,
# then the tests of jobs, engines and the preview under ThreadSanitizer.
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
scripts/build.sh tsan
# The libraries are not built for ThreadSanitizer: what their own code does through the threading
# and memory functions is not watched (ignore_noninstrumented_modules; their locks still count),
# and tests/tsan.supp names, with why, what else is theirs alone. A forked child may exec a
# program (QProcess) but not go on in Qt, which ThreadSanitizer cannot follow: left out here are the
# three tests whose child does (they check permissions, not threads), and the sixty-four
# processes at once, which this build's memory would not hold.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/tsan.supp"
(cd build-tsan && GTEST_FILTER="-ReportList.UnreadableFileIsNamed:DesignerSave.InAReadOnlyFolderKeepsTheOldFileWhole:Runs.AReadOnlyOutputFolderGivesAClearMessageAndNoFile:ManyDesktops.*" \
  ctest --output-on-failure -j "$(nproc)")
