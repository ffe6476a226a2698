#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The hardware labs and the install tests as a user without root would run them: CI runs as root,
# where the tools of the sbin folders are on the PATH, any folder may be written and any file
# read, so this test drops to the user nobody, with a user's PATH, no locale and a home of its
# own, and there builds a copy of the source and runs those tests in it. The lab's kernel and
# modules, which the dev build's own run of the lab downloaded, are reused read-only.
# Run as anyone but root, it is skipped: every test then runs as that user already.
# Usage: as_a_user_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build="$2"
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] ||
  skip "the tests run as $(id -un), not as root: the lab and the install tests ran as that user"
command -v setpriv >/dev/null || fail "setpriv is missing (Debian package util-linux)"

tests='^(hardware_lab|firmata_lab|bundle_install_and_run|package_extract_and_run|user_presets_configure)$'
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
copy="$scratch/orvald"
mkdir -p "$copy" "$scratch/home"
# The tracked files and the new ones, as a clone would have them, without any build.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$copy"
else
  (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$copy"
fi
# The lab's downloads: read-only through links; the built modules copied, so that a recipe that
# changed can be built again in the copy.
cache="$build/lab/work"
mkdir -p "$copy/build/dev/lab/work"
for part in kernel kbuild source; do
  if [ -d "$cache/$part" ]; then ln -s "$cache/$part" "$copy/build/dev/lab/work/$part"; fi
done
if [ -d "$cache/built" ]; then cp -a "$cache/built" "$copy/build/dev/lab/work/"; fi
# The Arduino lab's StandardFirmata, fetched by the dev build's run; without it the copy fetches.
if [ -d "$build/lab/avr/standard-firmata" ]; then
  mkdir -p "$copy/build/dev/lab/avr"
  cp -a "$build/lab/avr/standard-firmata" "$copy/build/dev/lab/avr/"
fi
chown -R nobody:nogroup "$copy" "$scratch/home"

# The build in the copy takes as many jobs as the caller's: CMAKE_BUILD_PARALLEL_LEVEL, else
# the job count ctest was given through CTEST_PARALLEL_LEVEL; Ninja's own count only without both.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-${CTEST_PARALLEL_LEVEL:-}}"
echo "as nobody, PATH=/usr/local/bin:/usr/bin:/bin, no locale, in $copy${jobs:+, $jobs build jobs}:"
status=0
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME="$scratch/home" PATH=/usr/local/bin:/usr/bin:/bin \
  ${jobs:+CMAKE_BUILD_PARALLEL_LEVEL="$jobs"} bash -c '
    set -euo pipefail
    cd "$1"
    cmake --preset dev >configure.log 2>&1 || { cat configure.log >&2; exit 1; }
    targets=(packaging_test_programs orvald_press orvald_docs lab_guest_programs uno_runner
             lab_firmata_firmware lab_firmata_cases)
    for program in lampmeter lampboard portprobe keeper caseflip sinceboot modelguess plotframe; do
      targets+=("${program}_manual")
    done
    cmake --build --preset dev --target "${targets[@]}" >build.log 2>&1 ||
      { tail -n 40 build.log >&2; exit 1; }
    ctest --preset dev -R "$2" --output-on-failure' as-a-user "$copy" "$tests" || status=$?
[ "$status" -eq 0 ] || fail "the lab or an install test failed as a user (status $status)"
echo "ok: the lab and the install tests pass as a user"
