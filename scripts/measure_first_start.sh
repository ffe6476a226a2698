#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures a new user's first start: clones SOURCE into a fresh folder, runs its
# `scripts/run.sh PROGRAM` under Xvfb and prints the seconds until the program's window shows.
# Nothing is cached: no ccache, a new build folder. The packages must already be installed.
# Usage: scripts/measure_first_start.sh SOURCE [PROGRAM WINDOW-TITLE]
#   e.g. scripts/measure_first_start.sh /work/baseline lampmeter LAMPMETER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source="$1"
program="${2:-lampmeter}"
title="${3:-LAMPMETER}"

clone="$(mktemp -d /tmp/first-start.XXXXXX)"
log="$clone.log"
git clone -q "$source" "$clone/orvald"
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CCACHE_DIR CCACHE_BASEDIR
# A shared machine: the build takes at most six jobs, before and after alike.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-6}"

. "$here/xsession.sh"
start_x

start=$(date +%s.%N)
"$clone/orvald/scripts/run.sh" "$program" >"$log" 2>&1 &
pid=$!
id=""
while kill -0 "$pid" 2>/dev/null; do
  id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
end=$(date +%s.%N)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if [ -z "$id" ]; then
  echo "run.sh ended without a window named $title; its output is in $log" >&2
  exit 1
fi
printf '%s: %.1f s from run.sh %s to its window (log: %s, clone: %s)\n' \
  "$source" "$(echo "$end - $start" | bc -l)" "$program" "$log" "$clone"
