#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints what the screen reader Orca says while a program of the build runs and keys are pressed,
# all headless: Xvfb with openbox, a session bus with the accessibility bus, Orca logging its
# speech to a debug file (it needs no sound). Usage: scripts/orca_says.sh PROGRAM FOLDER KEYS...
# starts build/dev/bin/PROGRAM in FOLDER and sends each KEYS word to it with xdotool, a second
# apart ("Tab", "alt+f", "sleep:3"). Needs Debian's orca and xdotool (not part of setup.sh).
# Example: scripts/orca_says.sh lampmeter build/dev/bin/samples alt+f r Tab Tab Tab Down
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 PROGRAM FOLDER [KEYS...]" >&2; exit 2; }
program="$root/build/dev/bin/$1"
folder="$2"
shift 2
for tool in orca xdotool Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 77; }
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
. "$root/scripts/xsession.sh"
start_x || exit 77
# Orca keeps its settings in a home of its own; the program gets the accessibility switched on.
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME="$scratch/config"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  scratch=$1 program=$2 folder=$3; shift 3
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  sleep 1
  orca --debug-file="$scratch/orca.log" >/dev/null 2>&1 & orca=$!
  sleep 4
  (cd "$folder" && exec "$program" >"$scratch/program.log" 2>&1) & shown=$!
  sleep 3
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --pid "$shown" | tail -n 1)"
  for key in "$@"; do
    case "$key" in sleep:*) sleep "${key#sleep:}" ;; *) xdotool key "$key"; sleep 1 ;; esac
  done
  sleep 1
  kill "$shown" "$orca"; wait "$shown" "$orca" 2>/dev/null' _ "$scratch" "$program" "$folder" "$@" \
  2>/dev/null
grep -a "SPEECH OUTPUT:" "$scratch/orca.log" | sed "s/^.*SPEECH OUTPUT: //; s/[{\[].*$//"
