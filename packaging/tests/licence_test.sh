#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the checkout names its licence near its top (after a #! line).
# Usage: licence_test.sh SOURCE-DIR
set -euo pipefail
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -type f ! -path './build*' ! -path './.git/*' | sed 's|^\./||')
fi
missing=0
while IFS= read -r file; do
  case "$file" in
    */corpus*/*) continue ;;
    *.cpp | *.h | *.c | *.cmake | *.sh | *.py | *.1 | */CMakeLists.txt | CMakeLists.txt | .ci/run) ;;
    *) continue ;;
  esac
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "no SPDX line: $file" >&2
    missing=1
  fi
done <<<"$files"
[ "$missing" = 0 ] && echo "every source file names its licence"
exit $missing
