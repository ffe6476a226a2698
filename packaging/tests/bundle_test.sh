#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build as a portable bundle into a fresh folder and runs every program from there in a real X session:
# each one must come up with its window, find Ravelio.DLL and FRMFULL.BMP beside itself, and
# keeper must write its Keeper.ini beside itself.
# Usage: bundle_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source_dir="$2"
bundle="$(mktemp -d)"
scratch="$(mktemp -d)"
cleanup() { rm -rf "$bundle" "$scratch"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --component portable --prefix "$bundle" >/dev/null

for f in bin/lampmeter bin/lampboard bin/portprobe bin/keeper bin/caseflip bin/sinceboot \
         bin/modelguess bin/plotframe bin/Ravelio.DLL bin/FRMFULL.BMP samples/sweep.wav \
         samples/beat.wav share/applications/orvald-lampmeter.desktop \
         share/icons/hicolor/scalable/apps/orvald-lampmeter.svg; do
  [ -e "$bundle/$f" ] || fail "the bundle lacks $f"
done
grep -q "^Exec=\"$bundle/bin/lampmeter\"$" "$bundle/share/applications/orvald-lampmeter.desktop" ||
  fail "the lampmeter desktop entry does not start the bundle's program"
if command -v desktop-file-validate >/dev/null; then
  for entry in "$bundle"/share/applications/*.desktop; do desktop-file-validate "$entry"; done
fi

export RAVELIO_PORTS="$scratch/ports" KEYBOARD_SUBTYPE=0
unset RAVELIO_DLL RAVELIO_BACKEND
trap cleanup EXIT

# First on the offscreen platform: every program comes up from the bundle and keeps running.
for program in lampmeter lampboard portprobe keeper caseflip sinceboot modelguess plotframe; do
  (cd "$bundle/bin" && QT_QPA_PLATFORM=offscreen exec "./$program" 2>"$scratch/$program.off") &
  pid=$!
  sleep 1.5
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/$program.off" >&2; fail "$program ended offscreen"; }
  kill "$pid"; wait "$pid" 2>/dev/null || true
  if grep -v -E '^(QStandardPaths|qt\.qpa|This plugin does not support)' "$scratch/$program.off" | grep -q .; then
    cat "$scratch/$program.off" >&2
    fail "$program complained on standard error (offscreen)"
  fi
done
echo "ok: every program runs offscreen from the bundle"

# Then in a real X session, where the windows can be found and keeper's END pressed.
. "$source_dir/scripts/xsession.sh"
export XVFB_LOG="$scratch/xvfb.log"
start_x
trap 'stop_x; cleanup' EXIT

# Starts a bundled program from the given folder, waits for its window, checks that it is still
# running, then ends it.
check_program() {
  local program="$1" title="$2" folder="$3" pid id
  if ! x_alive; then
    # Seen once on a loaded machine: the server went away between two programs. Say so, with
    # what it printed, and go on with a new one rather than blame the next program.
    echo "Xvfb on $DISPLAY ended; its output:" >&2
    cat "$XVFB_LOG" >&2
    stop_x
    start_x
    trap 'stop_x; cleanup' EXIT
  fi
  (cd "$folder" && exec "$bundle/bin/$program" 2>"$scratch/$program.err") &
  pid=$!
  id=$(wait_window "$title") || { cat "$scratch/$program.err" >&2; fail "$program showed no window named $title"; }
  kill -0 "$pid" 2>/dev/null || fail "$program ended on its own"
  # Docks find the desktop entry of a running window by its WM_CLASS class.
  local class wanted
  class="$(xprop -id "$id" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')"
  wanted="$(sed -n 's/^StartupWMClass=//p' "$bundle/share/applications/orvald-$program.desktop")"
  [ -n "$class" ] && [ "$class" = "$wanted" ] ||
    fail "$program's window has the class \"$class\", its desktop entry expects \"$wanted\""
  kill "$pid"; wait "$pid" 2>/dev/null || true
  if grep -v -E '^(QStandardPaths|qt\.qpa)' "$scratch/$program.err" | grep -q .; then
    cat "$scratch/$program.err" >&2
    fail "$program complained on standard error"
  fi
  echo "ok: $program"
}

check_program lampmeter LAMPMETER "$bundle/samples"
check_program lampboard LAMPBOARD "$bundle"
check_program portprobe PortProbe "$bundle"
check_program caseflip 文字の大小変換 "$bundle"
check_program sinceboot GetTickCount "$bundle"
check_program modelguess modelguess "$bundle"
check_program plotframe Plotframe "$bundle"

# keeper: the END button saves beside the program. The focus starts in Text1; Tab reaches END.
(cd / && exec "$bundle/bin/keeper") &
pid=$!
id=$(wait_window IniFile) || fail "keeper showed no window"
xdotool windowfocus --sync "$id"
xdotool key --clearmodifiers Tab space
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "keeper did not end on END"; }
[ -f "$bundle/bin/Keeper.ini" ] || fail "keeper wrote no Keeper.ini beside itself"
grep -q "FrmKeeperLeft" "$bundle/bin/Keeper.ini" || fail "Keeper.ini lacks the window position"
echo "ok: keeper wrote $(wc -c <"$bundle/bin/Keeper.ini") bytes to Keeper.ini"
echo "bundle test passed"
