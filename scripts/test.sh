#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up and runs every test: the warnings-as-errors build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, short fuzz runs over the committed corpora, and the
# Raspberry Pi's build (arm64, cross-compiled) with its tests under user-mode emulation, its
# package among them. One arm64 test writes to the lamps of dev's lampboard.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(dev asan fuzz arm64)
"$(pwd)/scripts/setup.sh" "${presets[@]}"
status=0
for preset in "${presets[@]}"; do
  echo "== ctest --preset $preset"
  ctest --preset "$preset" || status=1
done
exit $status
