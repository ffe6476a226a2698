#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The presets a user builds with outside the test run (run.sh's `run`, the package's `release`)
# configure: nothing they leave out (tests, benchmarks) is needed by a folder they keep.
# Usage: presets_test.sh SOURCE-DIR
set -euo pipefail
cd "$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for preset in run release; do
  if cmake --preset "$preset" -B "$scratch/$preset" >"$scratch/$preset.log" 2>&1; then
    echo "ok: $preset configures"
  else
    echo "FAIL: the $preset preset does not configure:" >&2
    grep -A8 "CMake Error" "$scratch/$preset.log" >&2 || tail -20 "$scratch/$preset.log" >&2
    status=1
  fi
done
exit $status
