#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs lampmeter_window_measure five times and prints each run's lines. Each run also measures a
# bare window with a 20 ms timer, the floor for the playback's CPU time, the same window with a
# repaint of a needle-sized part at each tick, the floor for a playback that shows something new
# at every tick, and, when a second measuring program is given (one built from another tree,
# e.g. a baseline), that one too, so that both are measured side by side in the same run.
# Usage: lampmeter/bench/measure_window.sh [BUILD_DIR [OTHER_MEASURE_PROGRAM]]
#   (default BUILD_DIR: build/dev). XVFB=1: in a real X session (Xvfb with openbox, through
#   scripts/xsession.sh) instead of the offscreen platform. WAYLAND=1: on a headless weston of its
#   own instead. MOVING=1: with a tone whose loudness changes every tick (the other program must
#   know --moving too).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/dev}"
other="${2:-}"
if [ "${XVFB:-0}" = 1 ]; then
  . "$root/scripts/xsession.sh"
  start_x
elif [ "${WAYLAND:-0}" = 1 ]; then
  runtime="$(mktemp -d)"
  XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=measure \
    --idle-time=0 >"$runtime/weston.log" 2>&1 &
  compositor=$!
  for _ in $(seq 100); do [ -S "$runtime/measure" ] && break; sleep 0.1; done
  [ -S "$runtime/measure" ] || { cat "$runtime/weston.log" >&2; exit 1; }
  unset DISPLAY
  export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=measure QT_QPA_PLATFORM=wayland
else
  export QT_QPA_PLATFORM=offscreen
fi
tone=()
[ "${MOVING:-0}" = 1 ] && tone=(--moving)
out="$(mktemp)"
cleanup() {
  rm -f "$out"
  if [ -n "${compositor:-}" ]; then
    kill "$compositor" 2>/dev/null
    wait "$compositor" 2>/dev/null || true
    rm -rf "$runtime"
  fi
  if declare -F stop_x >/dev/null; then stop_x; fi
}
trap cleanup EXIT
for run in 1 2 3 4 5; do
  echo "== run $run"
  "$build/bench/lampmeter_window_measure" --bare | sed 's/^/bare: /' | tee -a "$out"
  "$build/bench/lampmeter_window_measure" --bare-repaint | sed 's/^/bare+repaint: /' | tee -a "$out"
  "$build/bench/lampmeter_window_measure" "${tone[@]}" "$(date +%s%N)" | sed 's/^/this: /' | tee -a "$out"
  if [ -n "$other" ]; then
    "$other" "${tone[@]}" "$(date +%s%N)" | sed 's/^/other: /' | tee -a "$out"
  fi
done
# Medians over the runs: tick + repaint (the median of each run), and CPU over playback against
# the bare window's.
awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  /^bare: .*CPU/ { bare[++nb] = $(NF - 4) }
  /^bare\+repaint: .*CPU/ { flash[++nf] = $(NF - 4) }
  /tick \+ repaint/ { who = $1; sub(":", "", who); tick[who, ++nt[who]] = $(NF - 4) }
  /playback CPU/ { who = $1; sub(":", "", who); cpu[who, ++nc[who]] = $(NF - 4) }
  END {
    printf "median bare window CPU: %.1f ms; with a repaint each tick: %.1f ms = %.2f x bare\n", median(bare, nb), median(flash, nf), median(flash, nf) / median(bare, nb)
    for (who in nt) {
      delete a; for (i = 1; i <= nt[who]; i++) a[i] = tick[who, i]
      printf "%s: median tick + repaint %.4f ms", who, median(a, nt[who])
      delete a; for (i = 1; i <= nc[who]; i++) a[i] = cpu[who, i]
      m = median(a, nc[who]); printf ", median playback CPU %.1f ms = %.2f x bare, %.2f x bare with a repaint each tick\n", m, m / median(bare, nb), m / median(flash, nf)
    }
  }' "$out"
