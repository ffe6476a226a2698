#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A copy of portprobe given a file capability, as the user's guide describes for the ioport
# backend, and started by an unprivileged user, loads no library that RAVELIO_DLL names and
# writes no space file that RAVELIO_PORTS names: it takes Ravelio.DLL only from beside itself and
# says so. A plain copy, started the same way, does load the named library, so the test's click
# reaches the first port call. Granting a capability takes root: run as anyone else, the test is
# skipped.
# Usage: raised_rights_test.sh BIN_DIR SOURCE_DIR PROBE_LIBRARY
set -euo pipefail
bin="$1"
source_dir="$2"
probe="$3"
. "$source_dir/packaging/tests/capable_copy_scratch.sh"
mkdir -p "$scratch/capable" "$scratch/plain" "$scratch/lib"
for kind in capable plain; do cp "$bin/portprobe" "$bin/Ravelio.DLL" "$scratch/$kind/"; done
cp "$probe" "$scratch/lib/probe.so"
"$setcap" cap_sys_rawio+ep "$scratch/capable/portprobe"

. "$source_dir/scripts/xsession.sh"
start_x
trap 'stop_x; rm -rf "$scratch"' EXIT

# run KIND: starts that copy as nobody, clicks INP and leaves its standard error in KIND.err.
run() {
  local kind="$1" pid id height
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch/home" DISPLAY="$DISPLAY" \
    RAVELIO_DLL="$scratch/lib/probe.so" RAVELIO_PORTS="$scratch/home/ports" \
    ASAN_OPTIONS=detect_leaks=0 "$scratch/$kind/portprobe" 2>"$scratch/$kind.err" &
  pid=$!
  id=""
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --pid "$pid" --name '^PortProbe$' 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || { cat "$scratch/$kind.err" >&2; fail "the $kind copy showed no window"; }
  # The capable copy has given its capability up by now; it said so before its window came.
  if [ "$kind" = capable ] && ! grep -q 'runs with raised rights' "$scratch/$kind.err"; then
    kill "$pid"
    skip "the file capability does not take effect here (a file system mounted nosuid?)"
  fi
  # INP lies at 990, 60 twips in the client area, 645 by 315 twips large; the client area is
  # 1695 twips (113 pixels) high, below the menu bar.
  height=$(xdotool getwindowgeometry "$id" | awk '/Geometry:/ { split($2, size, "x"); print size[2] }')
  xdotool mousemove --window "$id" 87 $((height - 113 + 14)) click 1
  sleep 2
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

run plain
grep -q '^orvald-loaded-probe: loaded$' "$scratch/plain.err" ||
  { cat "$scratch/plain.err" >&2; fail "the plain copy did not load the library RAVELIO_DLL names"; }
echo "ok: the plain copy loads the library RAVELIO_DLL names"

rm -f "$scratch/home/ports"
run capable
cat "$scratch/capable.err"
! grep -q 'orvald-loaded-probe' "$scratch/capable.err" ||
  fail "the capable copy loaded the library RAVELIO_DLL names"
grep -q '^portprobe runs with raised rights.*ignored here: .*RAVELIO_DLL' "$scratch/capable.err" ||
  fail "the capable copy did not say that it ignores RAVELIO_DLL"
[ "$(grep -c 'runs with raised rights' "$scratch/capable.err")" -eq 1 ] || fail "said more than once"
# Its own library ran: the simulated space it looked for is not the one RAVELIO_PORTS names.
grep -q '^Ravelio.DLL' "$scratch/capable.err" ||
  fail "the capable copy made no port call through the library beside it"
[ ! -e "$scratch/home/ports" ] || fail "the capable copy wrote the space file RAVELIO_PORTS names"
echo "ok: the capable copy ignores RAVELIO_DLL and RAVELIO_PORTS"
