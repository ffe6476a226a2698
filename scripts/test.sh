#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up and runs every test: the warnings-as-errors build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, short fuzz runs over the committed corpora, and the
# Raspberry Pi's builds (arm64 and armhf, cross-compiled) with their tests under user-mode emulation,
# their packages among them, and the arm64 lab on an emulated Raspberry Pi 3. One test of each
# writes to the lamps of dev's lampboard.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(dev asan fuzz arm64 armhf)
"$(pwd)/scripts/setup.sh" "${presets[@]}"
status=0
for preset in "${presets[@]}"; do
  echo "== ctest --preset $preset"
  ctest --preset "$preset" || status=1
done
exit $status
