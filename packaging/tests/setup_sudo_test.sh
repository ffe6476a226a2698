#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/setup.sh installs what is missing as root, or through sudo once sudo lets the user in,
# with apt's non-interactive front end reaching apt-get behind sudo's reset of the environment;
# a user whom sudo refuses, and a machine without sudo, get the list of packages and the command
# for root, and nothing is installed. id, sudo, dpkg-query, apt-get and cmake are stubs; the
# PATH holds nothing else but the few tools setup.sh needs.
# Usage: setup_sudo_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

stub() {
  printf '#!/bin/bash\n%s\n' "$2" >"$scratch/stubs/$1"
  chmod +x "$scratch/stubs/$1"
}

# row NAME UID SUDO-STUB|none EXPECTED-STATUS EXPECTED-TEXT EXPECTED-APT-CALL|none
row() {
  local name="$1" uid="$2" sudo="$3" want_status="$4" want_text="$5" want_apt="$6" status=0
  rm -rf "$scratch/stubs" "$scratch/calls"
  mkdir -p "$scratch/stubs"
  for tool in bash dirname grep env; do ln -s "$(command -v "$tool")" "$scratch/stubs/$tool"; done
  stub id "[ \"\$1\" = -u ] && echo $uid"
  stub dpkg-query 'exit 1'
  stub apt-get "echo \"apt-get \$* (front end: \${DEBIAN_FRONTEND:-unset})\" >>$scratch/calls"
  stub cmake 'exit 0'
  [ "$sudo" = none ] || stub sudo "$sudo"
  env -i PATH="$scratch/stubs" HOME="$scratch" "$source_dir/scripts/setup.sh" run \
    </dev/null >"$scratch/out" 2>&1 || status=$?
  local apt=none
  [ -e "$scratch/calls" ] && apt="$(grep ' install ' "$scratch/calls" | sed 's/ -y .*(/ … (/')"
  if [ "$status" -ne "$want_status" ] || ! grep -qF -- "$want_text" "$scratch/out" ||
    [ "$apt" != "$want_apt" ]; then
    echo "FAIL $name: status $status, apt-get: $apt; output:" >&2
    cat "$scratch/out" >&2
    failed=1
  else
    echo "ok: $name"
  fi
}

# sudo as Debian sets it up: the environment is reset to a few variables.
lets_in='[ "$1" = -n ] && shift; [ "$*" = true ] && exit 0; exec env -i PATH="$PATH" "$@"'
refuses='echo "sudo: a password is required" >&2; exit 1'
hint="apt-get install --no-install-recommends cmake"

row root 0 none 0 "Installing: cmake" "apt-get install … (front end: noninteractive)"
row sudo_lets_in 1000 "$lets_in" 0 "Installing: cmake" "apt-get install … (front end: noninteractive)"
row sudo_refuses 1000 "$refuses" 1 "$hint" none
row no_sudo 1000 none 1 "$hint" none
exit $failed
