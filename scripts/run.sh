#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what one program of the suite needs, builds it and starts it (default: lampmeter).
# Usage: scripts/run.sh [lampmeter|lampboard|portprobe|keeper|caseflip|sinceboot|modelguess|plotframe]
# It builds the program it starts, with Ravelio.DLL, FRMFULL.BMP and the sample files, in the
# "run" preset (no tests, no benchmarks, warnings stay warnings), and installs only the packages
# that build needs; scripts/test.sh builds everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-lampmeter}"

case "$program" in
  lampmeter | lampboard | portprobe | keeper | caseflip | sinceboot | modelguess | plotframe) ;;
  *)
    echo "run.sh: no such program: $program" >&2
    echo "Choose one of: lampmeter lampboard portprobe keeper caseflip sinceboot modelguess plotframe" >&2
    exit 2
    ;;
esac

# Whether a program listens on the Unix socket at $1 (a leading "@" names an abstract socket).
# perl-base is part of every Debian system, so this works before anything is installed.
socket_answers() {
  perl -MIO::Socket::UNIX -e '
    my $p = $ARGV[0]; $p =~ s/^@/\0/;
    exit(IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => $p) ? 0 : 1)' "$1" 2>/dev/null
}

# Prints nothing and succeeds when the windows have somewhere to go; otherwise says why not.
display_problem() {
  case "${QT_QPA_PLATFORM:-}" in
    offscreen* | minimal* | vnc* | eglfs* | linuxfb*) return 0 ;;
  esac
  local why=() socket
  if [ -n "${WAYLAND_DISPLAY:-}" ] || [ "${QT_QPA_PLATFORM:-}" = wayland ]; then
    socket="${WAYLAND_DISPLAY:-wayland-0}"
    if [ "${socket#/}" = "$socket" ]; then
      if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        why+=("WAYLAND_DISPLAY is $socket, but XDG_RUNTIME_DIR, the folder of its socket, is not set.")
        socket=""
      else
        socket="$XDG_RUNTIME_DIR/$socket"
      fi
    fi
    if [ -n "$socket" ]; then
      socket_answers "$socket" && return 0
      why+=("No Wayland compositor answers on $socket.")
    fi
  fi
  if [ -n "${DISPLAY:-}" ]; then
    local host="${DISPLAY%%:*}" number="${DISPLAY#*:}"
    number="${number%%.*}"
    if ! [[ "$number" =~ ^[0-9]+$ ]]; then
      why+=("DISPLAY is \"$DISPLAY\", which names no X display.")
    elif [ -z "$host" ] || [ "$host" = unix ]; then
      socket_answers "@/tmp/.X11-unix/X$number" || socket_answers "/tmp/.X11-unix/X$number" &&
        return 0
      why+=("DISPLAY is $DISPLAY, but no X server answers on /tmp/.X11-unix/X$number.")
    else
      timeout 3 bash -c "exec 3<>/dev/tcp/$host/$((6000 + number))" 2>/dev/null && return 0
      why+=("DISPLAY is $DISPLAY, but no X server answers at $host, port $((6000 + number)).")
    fi
  elif [ -z "${WAYLAND_DISPLAY:-}" ]; then
    why+=("Neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set.")
  fi
  printf '%s\n' "${why[@]}"
  return 1
}

if ! problem="$(display_problem)"; then
  {
    echo "run.sh: $program needs a display to show its window, and there is none:"
    echo "$problem" | sed 's/^/  /'
    echo "Start it from a terminal in a desktop session (X11 or Wayland), or log in with ssh -X."
    echo "Nothing was installed or built."
  } >&2
  exit 3
fi

"$root/scripts/setup.sh" --target "$program" --target Ravelio --target frmfull --target samples run
bin="$root/build/run/bin"
# lampmeter's file chooser opens in the current folder: start it among the sample files.
if [ "$program" = lampmeter ] && [ -d "$bin/samples" ]; then cd "$bin/samples"; fi
exec "$bin/$program"
