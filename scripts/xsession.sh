# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts that drive the programs in a real X session: starts Xvfb on a free display
# with a small window manager (so that windows get their title bars) and stops both on exit.
# Provides: start_x, x_alive, stop_x, wait_window NAME, shot WINDOW-ID FILE. Set XVFB_LOG to keep
# what Xvfb prints.

start_x() {
  # Each try names its display; Xvfb writes the number to fd 3 only once it serves that display
  # itself, so a display another session took a moment earlier is never shared.
  local n number
  number="$(mktemp)"
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >"${XVFB_LOG:-/dev/null}" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
      [ -s "$number" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$number" ] && break
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  rm -f "$number"
  if [ -z "${XVFB_PID:-}" ]; then
    echo "Xvfb did not start on any display from :90 to :140" >&2
    return 1
  fi
  export DISPLAY=":$n"
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    sleep 0.5
  fi
  trap stop_x EXIT
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}

# Whether the X server start_x started still runs.
x_alive() { [ -n "${XVFB_PID:-}" ] && kill -0 "$XVFB_PID" 2>/dev/null; }

stop_x() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  wait ${WM_PID:-} ${XVFB_PID:-} 2>/dev/null || true
  WM_PID=""
  XVFB_PID=""
}

# Prints the id of the first visible window whose title is NAME, waiting up to 30 s for it (a
# sanitizer build on a busy machine can take several seconds to show its first window).
wait_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      sleep 0.4
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

# Saves the window with its frame as a PNG.
shot() {
  local frame
  frame=$(xwininfo -id "$1" -children 2>/dev/null | awk '/Parent window id/ {print $4}')
  if [ -n "$frame" ] && [ "$frame" != "$(xwininfo -root | awk '/Window id/ {print $4}')" ]; then
    import -window "$frame" "$2"
  else
    import -window "$1" "$2"
  fi
}
