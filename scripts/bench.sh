#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures and its ratio to a baseline measured in
# the same run. The whole-process ones keep their grown databases (up to 1,000,000 entries) and
# reports in build/bench-data between runs; arguments are handed to every program (for instance
# --runs=3, --sizes=10000,100000, --data=DIR, or Google Benchmark's own flags).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh release
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for b in build/bin/bench_*; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
