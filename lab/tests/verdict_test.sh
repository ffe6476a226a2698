#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The lab's result reader on made-up console logs: it must pass only a guest that finished with
# every expected case passed, whatever else the console carries.
# Usage: verdict_test.sh VERDICT_SCRIPT
set -uo pipefail
verdict=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'alpha\nbeta\n' >"$dir/cases"

failures=0
# expect NAME WANTED_STATUS LOG_TEXT
expect() {
  printf '%b' "$3" >"$dir/log"
  bash "$verdict" "$dir/log" "$dir/cases" >"$dir/out" 2>&1
  local status=$?
  if { [ "$2" = pass ] && [ $status -ne 0 ]; } || { [ "$2" = fail ] && [ $status -eq 0 ]; }; then
    echo "FAIL $1: wanted $2, got status $status; the reader said:"
    cat "$dir/out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

expect all_passed pass 'LAB BEGIN\r\nLAB PASS alpha: x\r\nLAB PASS beta\r\nLAB END\r\n'
expect kernel_text_before_a_line pass \
  'LAB BEGIN\n[ 3.1] lp0: using parport0LAB PASS alpha\nLAB PASS beta\nLAB END\n'
expect a_failed_case fail 'LAB BEGIN\nLAB PASS alpha\nLAB FAIL beta: latch 0x00\nLAB END\n'
expect a_failure_outside_the_list fail \
  'LAB BEGIN\nLAB PASS alpha\nLAB PASS beta\nLAB FAIL exit_probe: exit status 139\nLAB END\n'
expect a_case_without_result fail 'LAB BEGIN\nLAB PASS alpha\nLAB END\n'
expect a_name_that_only_starts_alike fail 'LAB BEGIN\nLAB PASS alpha\nLAB PASS betamax\nLAB END\n'
expect guest_never_finished fail 'LAB BEGIN\nLAB PASS alpha\nLAB PASS beta\n'
expect guest_never_started fail 'SeaBIOS\nKernel panic - not syncing\n'
expect empty_log fail ''
exit $((failures > 0))
