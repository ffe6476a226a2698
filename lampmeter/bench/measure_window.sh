#!/usr/bin/env bash
# Runs lampmeter_window_measure five times on the offscreen platform and prints each run's lines.
# Usage: lampmeter/bench/measure_window.sh [BUILD_DIR]   (default: build/dev)
set -euo pipefail
build="${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/dev}"
for run in 1 2 3 4 5; do
  echo "== run $run"
  QT_QPA_PLATFORM=offscreen "$build/bench/lampmeter_window_measure" "$(date +%s%N)"
done
