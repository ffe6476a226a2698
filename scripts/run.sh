#!/usr/bin/env bash
# Sets everything up and starts one program of the suite (default: lampmeter).
# Usage: scripts/run.sh [lampmeter|lampboard|portprobe|keeper|caseflip|sinceboot|modelguess|plotframe]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-lampmeter}"
"$root/scripts/setup.sh" dev
bin="$root/build/dev/bin"
if [ ! -x "$bin/$program" ]; then
  echo "No such program: $program (see $bin)" >&2
  exit 2
fi
# lampmeter's file chooser opens in the current folder: start it among the sample files.
if [ "$program" = lampmeter ] && [ -d "$bin/samples" ]; then cd "$bin/samples"; fi
exec "$bin/$program"
