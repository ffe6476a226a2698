#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from the build, holds it to lintian, extracts it into a temporary root
# and starts every program from there on the offscreen platform, through its command in usr/bin.
# keeper's folder there is read-only, so its END button must save through the per-user store
# under $XDG_CONFIG_HOME/orvald/VirtualStore/.
# Usage: package_test.sh BUILD_DIR PLUGIN_DIR SOURCE_DIR
set -euo pipefail
build="$1"
plugins="$2"
source_dir="$3"
scratch="$(mktemp -d)"
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack made no package"; }
deb="$(ls "$scratch"/out/*.deb)"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
# The release build is held to -I -E --pedantic as well; this build lacks its hardening and strip.
lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian found errors or warnings"

# Depends names the libraries the programs link: without them the package installs, and then
# no program starts.
depends="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
for needed in fonts-ipafont-gothic libqt6widgets6 libc6 libstdc++6; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "the package's Depends lacks $needed: $depends"
done
[[ "$recommends" == *libieee1284-3* ]] || fail "the package does not recommend libieee1284-3"
[[ "$recommends" == *libftdi1-2* ]] || fail "the package does not recommend libftdi1-2"

# A package whose library dependencies were not computed is not left behind.
status=0
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/unsure" \
  -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF >"$scratch/unsure.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "cpack succeeded without the library dependencies"
grep -q "Depends lacks libc6" "$scratch/unsure.log" || { cat "$scratch/unsure.log" >&2; fail "cpack did not say why"; }
[ -z "$(find "$scratch/unsure" -name '*.deb')" ] || fail "a package without its library dependencies was left"
echo "ok: Depends: $depends; none is written without them"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
programs=(lampmeter lampboard portprobe keeper caseflip sinceboot modelguess plotframe)
for f in usr/libexec/orvald/Ravelio.DLL usr/libexec/orvald/FRMFULL.BMP \
         usr/share/orvald/samples/sweep.wav usr/share/doc/orvald/copyright \
         usr/share/doc/orvald/changelog.Debian.gz usr/share/doc/orvald/user-guide.md.gz \
         usr/lib/udev/rules.d/70-orvald-ftdi.rules usr/share/lintian/overrides/orvald; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
# The user's guide whole, with the real port's set-up and the glossary.
gzip -dc "$root/usr/share/doc/orvald/user-guide.md.gz" | cmp -s - "$source_dir/docs/user-guide.md" ||
  fail "the package's user-guide.md.gz is not docs/user-guide.md"
for program in "${programs[@]}"; do
  [ "$(readlink -f "$root/usr/bin/orvald-$program")" = "$root/usr/libexec/orvald/$program" ] ||
    fail "/usr/bin/orvald-$program does not lead to /usr/libexec/orvald/$program"
  entry="$root/usr/share/applications/orvald-$program.desktop"
  grep -qx "Exec=\"/usr/bin/orvald-$program\"" "$entry" || fail "$entry does not start the command"
  grep -qx "Icon=orvald-$program" "$entry" || fail "$entry names no icon of the theme"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/orvald-$program.svg" ] ||
    fail "the package lacks the icon of $program"
  [ -f "$root/usr/share/man/man1/orvald-$program.1.gz" ] || fail "the package lacks the manual page of $program"
done
# The guide links only to what the package ships, read where the guide lies; each manual page
# points at it for the wiring, the rights and the settings.
doc="$root/usr/share/doc/orvald"
while IFS= read -r target; do
  case "$target" in '' | '#'* | *://* | mailto:*) continue ;; esac
  [ -e "$doc/${target%%#*}" ] ||
    fail "the package's user guide links to $target, which the package does not ship"
done < <(gzip -dc "$doc/user-guide.md.gz" | grep -oE '\]\([^)]*\)' | sed -E 's/^\]\(//; s/\)$//')
for program in "${programs[@]}"; do
  gzip -dc "$root/usr/share/man/man1/orvald-$program.1.gz" | sed -n '/^\.SH SEE ALSO/,/^\.SH [^S]/p' |
    sed 's/\\-/-/g' | grep -qF /usr/share/doc/orvald/user-guide.md.gz ||
    fail "the manual page of $program does not point at /usr/share/doc/orvald/user-guide.md.gz"
done
echo "ok: the guide links only to what the package ships, and every manual page points at it"

others="$(ls "$root/usr/bin" | grep -v '^orvald-' || true)"
[ -z "$others" ] || fail "usr/bin holds more than the commands: $others"
for entry in "$root"/usr/share/applications/*.desktop; do desktop-file-validate "$entry"; done

# Every command answers --version with the package's own version, from the extracted root.
version="$(dpkg-deb -f "$deb" Version)"
for program in "${programs[@]}"; do
  said="$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/orvald-$program" --version 2>&1)" ||
    fail "orvald-$program --version failed: $said"
  [ "$said" = "$program (ORVALD) ${version%-*}" ] ||
    fail "orvald-$program --version says \"$said\", not the package's version ${version%-*}"
done
echo "ok: every command answers --version with ${version%-*}"

export QT_QPA_PLATFORM=offscreen RAVELIO_PORTS="$scratch/ports" KEYBOARD_SUBTYPE=0
export XDG_CONFIG_HOME="$scratch/config"
unset RAVELIO_DLL RAVELIO_BACKEND
# The installed programs' folder takes no new files, as under /usr.
chmod a-w "$root/usr/libexec/orvald"

for program in "${programs[@]}"; do
  (cd "$scratch" && exec "$root/usr/bin/orvald-$program" 2>"$scratch/$program.err") &
  pid=$!
  sleep 1.5
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/$program.err" >&2; fail "$program ended on its own"; }
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  if grep -v -E '^(QStandardPaths|qt\.qpa|This plugin does not support)' "$scratch/$program.err" | grep -q .; then
    cat "$scratch/$program.err" >&2
    fail "$program complained on standard error"
  fi
  echo "ok: $program runs from the package"
done

# keeper: END saves, then the program ends. root writes anywhere, so as root keeper runs without
# the capability that overrides file permissions, as a user would.
drop=()
if [ "$(id -u)" -eq 0 ]; then drop=(setpriv --bounding-set=-dac_override,-dac_read_search --); fi
QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=orvaldpress ORVALD_PRESS=END \
  timeout 60 "${drop[@]}" "$root/usr/bin/orvald-keeper" >"$scratch/keeper.out" 2>"$scratch/keeper.err" ||
  { cat "$scratch/keeper.out" "$scratch/keeper.err" >&2; fail "keeper did not end cleanly on END"; }
grep -q "^pressed	FrmKeeper	END$" "$scratch/keeper.out" || fail "END was not pressed"
[ ! -e "$root/usr/libexec/orvald/Keeper.ini" ] || fail "keeper wrote into its read-only folder"
stored="$(find "$XDG_CONFIG_HOME/orvald/VirtualStore" -name Keeper.ini 2>/dev/null | head -n 1 || true)"
[ -n "$stored" ] || { cat "$scratch/keeper.err" >&2; fail "keeper saved no Keeper.ini under $XDG_CONFIG_HOME/orvald/VirtualStore"; }
[ "$stored" = "$XDG_CONFIG_HOME/orvald/VirtualStore$root/usr/libexec/orvald/Keeper.ini" ] ||
  fail "keeper saved to $stored, not under the original path"
grep -q FrmKeeperLeft "$stored" || fail "the stored Keeper.ini lacks the window position"
echo "ok: keeper saved through the VirtualStore: ${stored#"$XDG_CONFIG_HOME"/}"
echo "package test passed"
