# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that give copies of a program raised rights and start them as nobody:
# skip and fail, the test skipped unless it runs as root, $setcap, and $scratch, a folder any
# user may enter, removed on exit, with a home/ of the user nobody's own.
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "granting a file capability takes root (CI runs the tests as root)"
# setcap lives in an sbin folder, which a user's PATH lacks.
setcap="$(command -v setcap || ls /usr/sbin/setcap /sbin/setcap 2>/dev/null | head -n 1 || true)"
[ -n "$setcap" ] || fail "setcap is missing (Debian package libcap2-bin; scripts/setup.sh installs it)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -p "$scratch/home"
chown nobody "$scratch/home"
