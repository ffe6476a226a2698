#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Bytes a program writes through Ravelio.DLL show on lampboard's lamps, both sharing one space file.
# The writer (space_poke, with the Ravelio.DLL of its build) and the board may come from builds for
# two machines: the arm64 build's writer, run under emulation, and the host's x86-64 lampboard.
# Usage: space_share_test.sh POKE BOARD_BIN_DIR BOARD_PLUGIN_DIR [EMULATOR...]
# Ends with 77 (skipped) when the board's build is not there.
set -euo pipefail
poke="$1"
board_bin="$2"
board_plugins="$3"
shift 3
emulator=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }
machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }

if [ ! -x "$board_bin/lampboard" ] || [ ! -f "$board_plugins/generic/liborvald_lamps.so" ]; then
  echo "no lampboard and lamp reader in $board_bin and $board_plugins: build that preset first"
  exit 77
fi
echo "writer: $(machine "$poke") ($(machine "$(dirname "$poke")/../bin/Ravelio.DLL") Ravelio.DLL)"
echo "board:  $(machine "$board_bin/lampboard")"

scratch="$(mktemp -d)"
board=""
cleanup() {
  if [ -n "$board" ]; then kill "$board" 2>/dev/null || true; wait "$board" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
export RAVELIO_PORTS="$scratch/ports" XDG_CONFIG_HOME="$scratch/config"
unset RAVELIO_DLL RAVELIO_BACKEND

# The board on its default port, 378H, telling each change of its lamps.
QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$board_plugins" QT_QPA_GENERIC_PLUGINS=orvaldlamps \
  "$board_bin/lampboard" >"$scratch/board.out" 2>"$scratch/board.err" &
board=$!

# Waits until the board has shown the byte (value text, then the lamps from bit 0) in a line after
# the first SEEN ones.
wait_for_lamps() {
  local line="$1" seen="$2"
  for _ in $(seq 200); do
    awk -v seen="$seen" -v line="$line" 'NR > seen && $0 == line { found = 1 } END { exit !found }' \
      "$scratch/board.out" && return 0
    kill -0 "$board" 2>/dev/null || break
    sleep 0.05
  done
  echo "the board showed:" >&2
  cat "$scratch/board.out" "$scratch/board.err" >&2
  fail "lampboard did not show \"$line\""
}
wait_for_lamps "$(printf 'lamps\t00H\t00000000')" 0

# Bits in order, each lamp alone at the ends, and a pattern and its complement.
for byte in A5 5A 01 80 FF 00; do
  seen=$(wc -l <"$scratch/board.out")
  said="$("${emulator[@]}" "$poke" "378=$byte")" || fail "the writer: $said"
  [ "$said" = "378=$byte read $byte" ] || fail "the writer read back: $said"
  bits=""
  for bit in 0 1 2 3 4 5 6 7; do bits+=$(((0x$byte >> bit) & 1)); done
  wait_for_lamps "$(printf 'lamps\t%sH\t%s' "$byte" "$bits")" "$seen"
  echo "ok: 378=$byte written, and the board's lamps show $bits"
done
