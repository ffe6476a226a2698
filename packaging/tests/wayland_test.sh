#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every program on a headless Wayland compositor of its own: each one shows its window there (the
# title it sets on its Wayland toplevel) with its desktop entry's name as the app id, and ends:
# keeper on its END button, modelguess once its box is closed, the others when told to stop; each
# only once the compositor has configured its window (the test plugins wait for that too). A
# program that ended while the compositor still answered its new window hung in Qt's Wayland
# clean-up (~QWaylandDisplay waits for an event thread stuck in wl_display_read_events); the round
# trip that RunProgram makes once the windows are gone keeps Qt 6.4 from it.
# DISPLAY stays unset: with it, a program on Wayland would pick Xwayland instead.
# Usage: wayland_test.sh BIN_DIR PLUGIN_DIR
set -euo pipefail
bin="$1"
plugins="$2"
scratch="$(mktemp -d)"
runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
compositor=""
trap '[ -n "$compositor" ] && kill "$compositor" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v weston >/dev/null || fail "weston is not installed (scripts/setup.sh installs it)"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=orvald-test \
  --idle-time=0 >"$scratch/weston.log" 2>&1 &
compositor=$!
for _ in $(seq 100); do [ -S "$runtime/orvald-test" ] && break; sleep 0.1; done
[ -S "$runtime/orvald-test" ] || { cat "$scratch/weston.log" >&2; fail "weston did not start"; }

unset DISPLAY QT_QPA_PLATFORM_PLUGIN_PATH
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=orvald-test QT_QPA_PLATFORM=wayland
export RAVELIO_PORTS="$scratch/ports" KEYBOARD_SUBTYPE=0 XDG_CONFIG_HOME="$scratch/config"
export QT_PLUGIN_PATH="$plugins" WAYLAND_DEBUG=client
# Under the sanitizers: Qt's Wayland plugins and libwayland-client keep allocations until the end
# and are unloaded before the leak report, which then names no module to suppress. The leak checks
# of the suite's own code are those of the offscreen tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Checks, from the program's Wayland log, that it showed a window titled TITLE as the suite's
# program PROGRAM.
showed() {
  local program="$1" title="$2" log="$3"
  grep -qF "set_title(\"$title\")" "$log" || { tail -n 20 "$log" >&2; fail "$program set no title $title"; }
  grep -qF "set_app_id(\"orvald-$program\")" "$log" || fail "$program gave no app id orvald-$program"
}

# True once the first frame the program asked the compositor about (wl_surface.frame) was answered.
first_frame_shown() {
  local callback
  callback=$(grep -oE "wl_surface@[0-9]+\.frame\(new id wl_callback@[0-9]+\)" "$1" | head -n 1 |
    grep -oE "wl_callback@[0-9]+" || true)
  [ -n "$callback" ] && grep -qF "$callback.done(" "$1"
}

check_program() {
  local program="$1" title="$2" log="$scratch/$1.log" pid
  (cd "$scratch" && exec "$bin/$program" 2>"$log") &
  pid=$!
  # Stopped once the window is on the screen: the compositor configured it (the program
  # acknowledged that) and has shown its first frame (the frame's callback came back). Closed
  # while that frame was still on its way, Qt 6.4's frame thread could trip over the window's
  # surface going away (wl_proxy_unref's assertion, status 134).
  for _ in $(seq 300); do
    grep -qF "set_title(\"$title\")" "$log" 2>/dev/null && grep -qF ".ack_configure(" "$log" &&
      first_frame_shown "$log" && break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || { tail -n 20 "$log" >&2; fail "$program ended on its own"; }
  showed "$program" "$title" "$log"
  grep -qF ".ack_configure(" "$log" || { tail -n 20 "$log" >&2; fail "$program's window was never configured"; }
  first_frame_shown "$log" || { tail -n 20 "$log" >&2; fail "$program's first frame was never shown"; }
  kill "$pid"
  local status=0
  wait "$pid" 2>/dev/null || status=$?
  [ "$status" -eq 0 ] || {
    (grep -v -E "^\[ *[0-9.]+\] " "$log" || true) | tail -n 20 >&2
    fail "$program ended with status $status when told to stop, not as a quit does"
  }
  echo "ok: $program"
}

check_program lampmeter LAMPMETER
check_program lampboard LAMPBOARD
check_program portprobe PortProbe
check_program caseflip 文字の大小変換
check_program sinceboot GetTickCount
check_program plotframe Plotframe

# A copy of keeper in a folder of its own: END writes Keeper.ini beside the program.
mkdir "$scratch/keeper"
cp "$bin/keeper" "$scratch/keeper/"
QT_QPA_GENERIC_PLUGINS=orvaldpress ORVALD_PRESS=END timeout 60 "$scratch/keeper/keeper" \
  >"$scratch/keeper.out" 2>"$scratch/keeper.log" ||
  { (grep -v -E "^\[ *[0-9.]+\] " "$scratch/keeper.log" || true) | tail -n 30 >&2; fail "keeper did not end on END"; }
showed keeper IniFile "$scratch/keeper.log"
[ -f "$scratch/keeper/Keeper.ini" ] || fail "keeper saved no Keeper.ini on END"
echo "ok: keeper, ended on END"

QT_QPA_GENERIC_PLUGINS=orvaldautoclose ORVALD_AUTOCLOSE=enter timeout 60 "$bin/modelguess" \
  >"$scratch/modelguess.out" 2>"$scratch/modelguess.log" ||
  { tail -n 5 "$scratch/modelguess.log" >&2; fail "modelguess did not end"; }
showed modelguess modelguess "$scratch/modelguess.log"
grep -q "^dialog	modelguess	" "$scratch/modelguess.out" || fail "modelguess showed no box"
echo "ok: modelguess, ended once its box was closed"
echo "every program ran on Wayland"
