#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A program started without a locale (LC_ALL=C, and with no locale variable at all) gives the
# window system its Japanese title right: WM_NAME, which older window managers, task switchers
# and `xdotool search --name` read, as well as _NET_WM_NAME.
# Usage: locale_title_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin="$1"
source_dir="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
. "$source_dir/scripts/xsession.sh"
start_x
trap 'stop_x; rm -rf "$scratch"' EXIT
failed=0
title=文字の大小変換
# The sanitizer builds keep their settings.
keep=()
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  if [ -n "${!name:-}" ]; then keep+=("$name=${!name}"); fi
done

# row NAME VAR=VALUE...: caseflip started with only these beside a user's PATH, HOME and DISPLAY.
row() {
  local name="$1" pid id names
  shift
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch" DISPLAY="$DISPLAY" \
    RAVELIO_PORTS="$scratch/ports" "${keep[@]}" "$@" "$bin/caseflip" 2>"$scratch/$name.err" &
  pid=$!
  id=""
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  # Read in a UTF-8 locale, where xprop turns the compound text back into characters.
  names="$(LC_ALL=C.UTF-8 xprop -id "${id:-none}" WM_NAME _NET_WM_NAME 2>&1 || true)"
  # And looked for as a user without a locale would.
  if [ -n "$id" ] && ! env -i DISPLAY="$DISPLAY" xdotool search --onlyvisible --name "^$title\$" |
    grep -qx "$id"; then
    names+=$'\n'"xdotool search --name does not find it under the C locale"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -z "$id" ]; then
    echo "FAIL $name: caseflip showed no window" >&2
    cat "$scratch/$name.err" >&2
    failed=1
  elif [ "$names" != "WM_NAME(COMPOUND_TEXT) = \"$title\""$'\n'"_NET_WM_NAME(UTF8_STRING) = \"$title\"" ]; then
    echo "FAIL $name: the window's names are" >&2
    echo "$names" >&2
    failed=1
  else
    echo "ok: $name"
  fi
}

row lc_all_c LC_ALL=C
row no_locale_variables
row lang_c_utf8 LANG=C.UTF-8
exit $failed
