#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of the fuzz build for MINUTES minutes each, on its committed corpus, with
# 4 workers. New inputs, logs and any crash go to a scratch folder; the corpora stay as they are.
#   scripts/fuzz.sh MINUTES
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
# ORVALD_FUZZ_SCRATCH names the scratch folder (default: a new folder under /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [[ $# -ne 1 || ! $1 =~ ^[0-9]+$ || $1 -eq 0 ]]; then
  echo "usage: scripts/fuzz.sh MINUTES   (a whole number of minutes per target)" >&2
  exit 2
fi
seconds=$(($1 * 60))
build=$root/build/fuzz

shopt -s nullglob
targets=("$build"/tests/*_fuzz)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $build/tests; build them first:" >&2
  echo "  cmake --preset fuzz && cmake --build --preset fuzz" >&2
  exit 2
fi

# Each target's smoke test names its corpus as the last argument, and its longest input with
# -max_len: prints both, on one line.
corpus_and_max_len_of() {
  ctest --test-dir "$build" --show-only=json-v1 2>/dev/null | python3 -c '
import json, sys
target = sys.argv[1]
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if command and command[0] == target:
        lengths = [a.split("=", 1)[1] for a in command if a.startswith("-max_len=")]
        print(command[-1], lengths[-1] if lengths else 4096)
        break
' "$1"
}

scratch=${ORVALD_FUZZ_SCRATCH:-$(mktemp -d /tmp/orvald-fuzz.XXXXXX)}
mkdir -p "$scratch"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/cmake/lsan-qt.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

echo "fuzzing ${#targets[@]} target(s) for $1 min each, 4 workers; scratch: $scratch"
status=0
summary=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  read -r corpus max_len < <(corpus_and_max_len_of "$target") || true
  if [[ -z $corpus || ! -d $corpus ]]; then
    echo "$name: no corpus found (is its smoke test registered?); skipped" >&2
    summary+=("$name: skipped, no corpus")
    status=1
    continue
  fi
  work=$scratch/$name
  mkdir -p "$work/found"
  echo "== $name on $corpus, inputs up to $max_len bytes"
  started=$(date +%s)
  if "$target" -fork=4 -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/found" "$corpus" >"$work/log" 2>&1; then
    result=ok
  else
    result="FINDING (see $work/log and $work/crash-* / leak-* / timeout-*)"
    status=1
  fi
  took=$(($(date +%s) - started))
  # The last status line holds the executions so far: "#123456: cov: ... exec/s: ...".
  # A target that failed at once has no status line: no match must not end the script.
  runs=$({ grep -oE '^#[0-9]+' "$work/log" || true; } | tail -n 1 | tr -d '#')
  runs=${runs:-0}
  per_second=$((runs / (took > 0 ? took : 1)))
  rates="$per_second/s on 4 workers, $((per_second / 4))/s each"
  summary+=("$name: $result, $runs executions in ${took} s ($rates)")
  echo "${summary[-1]}"
done

echo
echo "== summary (scratch: $scratch)"
printf '%s\n' "${summary[@]}"
exit $status
