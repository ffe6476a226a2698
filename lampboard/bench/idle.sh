#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures lampboard at rest in a real X session (Xvfb with openbox): the wake-ups a second
# (voluntary context switches, from /proc/PID/status and its threads) and the CPU time over
# SECONDS while nothing changes, then the time from writing a lamp byte into the simulated I/O
# space until the window's pixels change, over SAMPLES writes.
# Usage: lampboard/bench/idle.sh [LAMPBOARD-PROGRAM ...]   (default: build/dev/bin/lampboard)
# Environment: SECONDS_IDLE (10), SAMPLES (30).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/lampboard/bench"
seconds="${SECONDS_IDLE:-10}"
samples="${SAMPLES:-30}"
[ $# -gt 0 ] || set -- "$root/build/dev/bin/lampboard"

. "$root/scripts/xsession.sh"
start_x

# The voluntary context switches of the main thread, and of every thread together.
switches() {
  local main all=0 n
  main=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status")
  for task in /proc/"$1"/task/*/status; do
    n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task" 2>/dev/null || echo 0)
    all=$((all + n))
  done
  echo "$main $all"
}
# User and system CPU time in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for program in "$@"; do
  program="$(realpath "$program")"
  scratch="$(mktemp -d)"
  export RAVELIO_PORTS="$scratch/ports" XDG_CONFIG_HOME="$scratch/config"
  (cd "$scratch" && exec "$program" >/dev/null 2>&1) &
  pid=$!
  window=$(wait_window LAMPBOARD)
  sleep 2  # past the start and the busy spell that the first reading opens

  read -r main0 all0 <<<"$(switches "$pid")"
  cpu0=$(cpu_ticks "$pid")
  sleep "$seconds"
  read -r main1 all1 <<<"$(switches "$pid")"
  cpu1=$(cpu_ticks "$pid")
  hz=$(getconf CLK_TCK)

  python3 "$here/lamp_latency.py" "$RAVELIO_PORTS" "$window" "$samples" >"$scratch/latency"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  timeouts=$(grep -c timeout "$scratch/latency" || true)
  grep -v timeout "$scratch/latency" >"$scratch/ms" || true
  echo "$program"
  awk -v m=$((main1 - main0)) -v a=$((all1 - all0)) -v s="$seconds" \
    'BEGIN {printf "  wake-ups/s at rest: %.1f main thread, %.1f all threads\n", m / s, a / s}'
  awk -v c=$((cpu1 - cpu0)) -v hz="$hz" -v s="$seconds" \
    'BEGIN {printf "  CPU at rest: %.2f%% of a core\n", 100 * c / hz / s}'
  printf '  write to pixels, ms: median %s, min %s, max %s (%s samples, %s timeouts)\n' \
    "$(median <"$scratch/ms")" "$(sort -n "$scratch/ms" | head -n 1)" \
    "$(sort -n "$scratch/ms" | tail -n 1)" "$(wc -l <"$scratch/ms")" "$timeouts"
  rm -rf "$scratch"
done
