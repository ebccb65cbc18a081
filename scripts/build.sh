#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [release|asan|tsan]
# tsan builds only what the thread-sanitizer run needs: the tests of jobs, engines and the preview
# (tests/CMakeLists.txt names their folders), with hostapp and the module they start.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"
jobs="$(nproc)"
case "$kind" in
  release) dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DHOST_SANITIZE=ON) ;;
  tsan)    dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOST_SANITIZE_THREAD=ON -DHOST_BUILD_BENCH=OFF) ;;
  *) echo "uso: $0 [release|asan|tsan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
