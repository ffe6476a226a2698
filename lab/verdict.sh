#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the lab guest's console log: passes when the guest got to its end, no line says FAIL and
# every expected case has its PASS line.
# Usage: verdict.sh CONSOLE_LOG CASE_LIST
set -uo pipefail
log=$1
cases=$2
# The serial console ends its lines with CR LF, and a kernel message may come before a line.
results=$(tr -d '\r' <"$log" | grep -oE 'LAB (PASS|FAIL|INFO|BEGIN|END).*')
printf '%s\n' "$results" | grep -E '^LAB (PASS|FAIL|INFO)'

status=0
if ! grep -qx 'LAB BEGIN' <<<"$results"; then
  echo "hardware lab: the guest never started its cases; the console log says:"
  tail -n 30 "$log"
  exit 1
fi
if ! grep -qx 'LAB END' <<<"$results"; then
  echo "hardware lab: the guest did not finish (it hung, crashed or was stopped by the time-out)"
  status=1
fi
failed=$(grep -c '^LAB FAIL' <<<"$results")
missing=0
expected=0
while read -r name; do
  [ -n "$name" ] || continue
  expected=$((expected + 1))
  if ! grep -qE "^LAB PASS ${name}(:|$)" <<<"$results"; then
    grep -qE "^LAB FAIL ${name}(:|$)" <<<"$results" || echo "hardware lab: no result for $name"
    missing=$((missing + 1))
  fi
done <"$cases"
((failed == 0 && missing == 0)) || status=1
echo "hardware lab: $((expected - missing)) of $expected cases passed, $failed failure lines"
exit $status
