#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A program started where no font covers Japanese says so in one line that names the font
# package; with a Japanese font it says nothing of the kind. modelguess serves: the test plugin
# closes its one message box and the program ends by itself.
# Usage: font_check_test.sh BIN_DIR PLUGIN_DIR
set -euo pipefail
bin="$1"
plugins="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

# Writes a font configuration that knows only the given font folders (none: no font at all).
font_config() {
  local file="$scratch/$1.conf" dir
  shift
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
    for dir in "$@"; do echo "<dir>$dir</dir>"; done
    echo "<cachedir>$scratch/cache</cachedir></fontconfig>"
  } >"$file"
  echo "$file"
}

# row NAME EXPECTED-LINES FONT-FOLDER...
row() {
  local name="$1" expected="$2" config lines
  shift 2
  config="$(font_config "$name" "$@")"
  FONTCONFIG_FILE="$config" QT_QPA_PLATFORM=offscreen KEYBOARD_SUBTYPE=0 \
    QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=orvaldautoclose ORVALD_AUTOCLOSE=escape \
    timeout 60 "$bin/modelguess" >/dev/null 2>"$scratch/$name.err" || {
    echo "FAIL $name: modelguess did not end cleanly" >&2
    cat "$scratch/$name.err" >&2
    failed=1
    return
  }
  lines=$(grep -c 'no installed font covers Japanese.*fonts-ipafont-gothic' "$scratch/$name.err" || true)
  if [ "$lines" != "$expected" ]; then
    echo "FAIL $name: $lines lines name the font package, expected $expected; standard error:" >&2
    cat "$scratch/$name.err" >&2
    failed=1
  else
    echo "ok: $name"
  fi
}

row no_fonts_at_all 1
row latin_fonts_only 1 /usr/share/fonts/truetype/dejavu
row japanese_font 0 /usr/share/fonts/opentype/ipafont-gothic
exit $failed
