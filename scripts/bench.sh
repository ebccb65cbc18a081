#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures and its ratio to a baseline.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh release
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for b in build/bin/bench_*; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
