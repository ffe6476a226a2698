#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every C++ file of the checkout is formatted as the root .clang-format says (clang-format 14);
# names each file that is not, with the first places clang-format would change.
# Usage: format_test.sh SOURCE-DIR
set -euo pipefail
cd "$1"
format=clang-format-14
command -v "$format" >/dev/null || { echo "$format is missing (scripts/setup.sh installs it)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.cpp' '*.h' '*.c')
else
  files=$(find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) ! -path './build*' ! -path './.git/*' | sed 's|^\./||')
fi
off=0
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if ! said="$("$format" --style=file --dry-run --Werror "$file" 2>&1)"; then
    echo "not formatted: $file" >&2
    echo "$said" | head -n 6 >&2
    off=1
  fi
done <<<"$files"
[ "$off" = 0 ] && echo "every C++ file is formatted"
exit $off
