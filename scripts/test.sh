#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up and runs every test: the warnings-as-errors build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and short fuzz runs over the committed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(dev asan fuzz)
"$(pwd)/scripts/setup.sh" "${presets[@]}"
status=0
for preset in "${presets[@]}"; do
  echo "== ctest --preset $preset"
  ctest --preset "$preset" || status=1
done
exit $status
