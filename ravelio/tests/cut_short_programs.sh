#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lampboard and lampmeter share a simulated space; truncating its file while both map it must
# end neither. Runs both in a real X session, lampmeter with a port chosen so that it polls the
# space. Usage: cut_short_programs.sh SOURCE-DIR BIN-DIR. Exit 77: no X server here.
set -u  # no -e: the session helpers test commands that fail while they wait
source_dir="$1"
bin="$2"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
. "$source_dir/scripts/xsession.sh"
start_x || exit 77

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
  stop_x
}
trap cleanup EXIT
export RAVELIO_PORTS="$scratch/ports" KEYBOARD_SUBTYPE=0 XDG_CONFIG_HOME="$scratch/config"
export RAVELIO_DLL="$bin/Ravelio.DLL"
unset RAVELIO_BACKEND

maps_space() { grep -q "$RAVELIO_PORTS" "/proc/$1/maps" 2>/dev/null; }

"$bin/lampboard" >"$scratch/lampboard.log" 2>&1 & board=$!; pids+=("$board")
board_id=$(wait_window LAMPBOARD) || exit 1
"$bin/lampmeter" >"$scratch/lampmeter.log" 2>&1 & meter=$!; pids+=("$meter")
id=$(wait_window LAMPMETER) || exit 1
# The address menu's fourth item, 378H: from then on lampmeter polls its status port.
xdotool windowfocus --sync "$id" key alt+a
sleep 0.3
xdotool key Down Down Down Return
for _ in $(seq 50); do maps_space "$meter" && break; sleep 0.1; done
maps_space "$board" || { echo "lampboard does not map $RAVELIO_PORTS" >&2; exit 1; }
maps_space "$meter" || { echo "lampmeter does not map $RAVELIO_PORTS" >&2; exit 1; }

# Whichever program touches the space first after the cut grows the file back, and only it sees
# the fault; the other is held still meanwhile so that each of them meets one cut of its own.
status=0
cut_while_held() {  # NAME PID HELD-PID
  kill -STOP "$3"
  truncate -s 0 "$RAVELIO_PORTS"
  sleep 0.5
  kill -CONT "$3"
  if ! kill -0 "$2" 2>/dev/null; then
    echo "$1 ended after the space file was cut short" >&2
    status=1
  elif ! grep -q "was cut short to 0 bytes while in use; it was grown back" "$scratch/$1.log"; then
    echo "$1 said nothing on standard error" >&2
    status=1
  fi
  local size
  size=$(stat -c %s "$RAVELIO_PORTS")
  [ "$size" = 65536 ] || { echo "the space file is $size bytes after $1's cut" >&2; status=1; }
}
cut_while_held lampmeter "$meter" "$board"
# lampmeter tells it in its message box too, titled with the program's name (xdotool matches
# names without regard to case, so the main window, LAMPMETER, is left out by its id).
xdotool search --onlyvisible --name '^lampmeter$' 2>/dev/null | grep -qvx "$id" ||
  { echo "lampmeter shows no message box" >&2; status=1; }
cut_while_held lampboard "$board" "$meter"
sleep 0.5
xdotool search --onlyvisible --name '^lampboard$' 2>/dev/null | grep -qvx "$board_id" ||
  { echo "lampboard shows no message box" >&2; status=1; }
for pid in "$board" "$meter"; do
  kill -0 "$pid" 2>/dev/null || { echo "a program ended after both cuts" >&2; status=1; }
done
[ "$status" = 0 ] && echo "both programs survived the space file cut short"
exit $status
