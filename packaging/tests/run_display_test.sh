#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/run.sh looks for a display before it installs or builds anything: without one it says
# what is missing and stops; with a display that answers it goes on to the set-up. The package
# tools and cmake are replaced by stubs that write down every call.
# Usage: run_display_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
listener=""
trap '[ -n "$listener" ] && kill "$listener" 2>/dev/null; rm -rf "$scratch"' EXIT
failed=0

mkdir -p "$scratch/stubs" "$scratch/runtime"
for tool in cmake dpkg-query apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$scratch" >"$scratch/stubs/$tool"
  chmod +x "$scratch/stubs/$tool"
done

# row NAME EXPECTED-TEXT VAR=VALUE...: run.sh must stop with status 3, say EXPECTED-TEXT and call
# none of the stubs.
row() {
  local name="$1" expected="$2" status=0
  shift 2
  rm -f "$scratch/calls"
  env -i PATH="$scratch/stubs:/usr/bin:/bin" HOME="$scratch" "$@" \
    "$source_dir/scripts/run.sh" lampmeter >"$scratch/out" 2>&1 || status=$?
  if [ "$status" -ne 3 ] || ! grep -qF "$expected" "$scratch/out" || [ -e "$scratch/calls" ]; then
    echo "FAIL $name: status $status; output:" >&2
    cat "$scratch/out" >&2
    [ -e "$scratch/calls" ] && { echo "and it called:" >&2; cat "$scratch/calls" >&2; }
    failed=1
  else
    echo "ok: $name"
  fi
}

row no_display_at_all "Neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set."
row x_display_without_server "no X server answers on /tmp/.X11-unix/X987" DISPLAY=:987
row x_display_not_a_number 'names no X display' DISPLAY=nonsense
row wayland_without_compositor "No Wayland compositor answers on $scratch/runtime/wayland-t" \
  WAYLAND_DISPLAY=wayland-t XDG_RUNTIME_DIR="$scratch/runtime"
row wayland_without_runtime_dir "XDG_RUNTIME_DIR, the folder of its socket, is not set" \
  WAYLAND_DISPLAY=wayland-t

# A socket that answers counts as a display: run.sh goes on to the set-up (here, the stubs).
perl -MIO::Socket::UNIX -e '
  my $s = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => $ARGV[0], Listen => 5) or die;
  while (my $c = $s->accept) { close $c }' "$scratch/runtime/wayland-t" &
listener=$!
for _ in $(seq 50); do [ -S "$scratch/runtime/wayland-t" ] && break; sleep 0.1; done
rm -f "$scratch/calls"
env -i PATH="$scratch/stubs:/usr/bin:/bin" HOME="$scratch" WAYLAND_DISPLAY=wayland-t \
  XDG_RUNTIME_DIR="$scratch/runtime" "$source_dir/scripts/run.sh" lampmeter >"$scratch/out" 2>&1 || true
if grep -q '^dpkg-query ' "$scratch/calls" 2>/dev/null && ! grep -q 'needs a display' "$scratch/out"; then
  echo "ok: wayland_compositor_answers"
else
  echo "FAIL wayland_compositor_answers: run.sh did not go on to the set-up; output:" >&2
  cat "$scratch/out" >&2
  failed=1
fi
exit $failed
