#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds kernel modules that the lab's kernel lacks, out of tree, from Debian packages alone: the
# kernel's headers and kbuild of the same package version as the kernel image, and source files
# from linux-source. The packages are downloaded with apt-get download, never installed, and
# unpacked into WORK_DIR; the built modules are kept there and built again only when the kernel or
# the recipe changes.
# Usage: build_modules.sh WORK_DIR RECIPE...
#   WORK_DIR/kernel/version holds the kernel image's package version (run_lab.sh's fetch_kernel).
#   Each RECIPE is a file lab/modules/NAME.sh; its modules land in WORK_DIR/built/NAME/*.ko.
#
# A recipe is a bash file that sets:
#   sources=(PATH...)  files of the kernel source tree (drivers/gpio/gpio-sim.c, ...), copied
#                      flat into the recipe's build folder;
#   kbuild=TEXT        the Kbuild file of that folder (obj-m := ...);
# and may define prepare(), run in that folder before make: renames and patches, each checked
# (a patch that no longer applies must fail, not build the unpatched file). To add a module:
# write lab/modules/NAME.sh (run_lab.sh builds every recipe there), load its module in
# guest_init.sh after the modules of the Debian kernel it depends on (the depends= of its
# .modinfo: objcopy -O binary -j .modinfo NAME.ko /dev/stdout), and add those to run_lab.sh's
# stock_modules. lab/modules/gpio-sim.sh is an example.
set -euo pipefail

work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "hardware lab: $*" >&2
  exit 1
}

[ -f "$work/kernel/version" ] || fail "no kernel in $work/kernel: fetch the kernel first"
version=$(cat "$work/kernel/version")
release=$(cat "$work/kernel/release")
# 6.1.195-1 is of the kernel series 6.1: linux-kbuild-6.1, linux-source-6.1.
series=$(cut -d. -f1-2 <<<"$version")
for tool in make:make apt-get:apt dpkg-deb:dpkg xz:xz-utils sha256sum:coreutils; do
  command -v "${tool%%:*}" >/dev/null ||
    fail "needs ${tool%%:*} to build kernel modules; install the Debian package ${tool##*:}"
done

# Downloads PACKAGE=VERSION... into the current folder.
download() {
  if ! apt-get download -q "$@" >download.log 2>&1; then
    cat download.log >&2
    fail "cannot download $* from Debian's package registry (no network, or stale package" \
      "lists: run apt-get update as root)."
  fi
}

# --- the kernel's build tree: headers and kbuild, unpacked into WORK_DIR/kbuild -----------------

kbuild=$work/kbuild
headers=$kbuild/usr/src/linux-headers-$release

fetch_kbuild() {
  [ "$(cat "$kbuild/ready" 2>/dev/null)" = "$version" ] && return 0
  local scratch=$work/kbuild.new deb common kbuild_package compiler
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "hardware lab: downloading the headers of $release ($version) from Debian's package registry"
  (cd "$scratch" && download "linux-headers-$release=$version")
  deb=$(ls "$scratch"/linux-headers-*.deb)
  # Its Depends names the common headers, the kbuild tools and the compiler package.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{ print $1 }')
  common=$(grep -E '^linux-headers-.*-common$' <<<"$depends" || true)
  kbuild_package=$(grep -E '^linux-kbuild-' <<<"$depends" || true)
  compiler=$(grep -E '^linux-compiler-' <<<"$depends" || true)
  if [ -z "$common" ] || [ -z "$kbuild_package" ]; then
    fail "linux-headers-$release names no common headers or kbuild package"
  fi
  (cd "$scratch" && download "$common=$version" "$kbuild_package=$version")
  # Only /usr: the packages' /lib/modules links point at the host's /usr/src, absolutely.
  for deb in "$scratch"/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$scratch" ./usr ||
      fail "cannot unpack $(basename "$deb")"
  done
  rm -f "$scratch"/*.deb
  # The flavour's Makefile includes the common one by its installed path; reach it beside.
  sed -i "s|^include /usr/src/\(.*\)\$|include \$(dir \$(lastword \$(MAKEFILE_LIST)))../\1|" \
    "$scratch/usr/src/linux-headers-$release/Makefile"
  grep -q '^include /' "$scratch/usr/src/linux-headers-$release/Makefile" &&
    fail "the Makefile of linux-headers-$release still includes an installed path"
  # The rest must stay inside the unpacked tree.
  local outside
  outside=$(find "$scratch/usr/src" -lname '/*' -printf '%P -> %l\n' | head -n 5)
  [ -z "$outside" ] || fail "links out of the unpacked headers: $outside"
  # The compiler the kernel was built with (linux-compiler-gcc-12-x86 stands for gcc-12).
  if [[ $compiler =~ ^linux-compiler-(gcc-[0-9]+)- ]]; then
    echo "${BASH_REMATCH[1]}" >"$scratch/compiler"
  fi
  echo "$version" >"$scratch/ready"
  rm -rf "$kbuild"
  mv "$scratch" "$kbuild"
}

check_tools() {
  local compiler tool missing
  compiler=$(cat "$kbuild/compiler" 2>/dev/null || echo gcc)
  command -v "$compiler" >/dev/null ||
    fail "the kernel was built with $compiler; install the Debian package $compiler"
  # kbuild's own programs (objtool needs libelf1).
  for tool in "$kbuild"/usr/lib/linux-kbuild-*/scripts/basic/fixdep \
    "$kbuild"/usr/lib/linux-kbuild-*/scripts/mod/modpost \
    "$kbuild"/usr/lib/linux-kbuild-*/tools/objtool/objtool; do
    [ -x "$tool" ] || continue
    missing=$(ldd "$tool" 2>&1 | awk '/not found/ { print $1 }' | tr '\n' ' ')
    [ -z "$missing" ] ||
      fail "$(basename "$tool") of the kernel's kbuild lacks the libraries $missing(libelf.so.1:" \
        "Debian package libelf1)"
  done
}

# --- source files from linux-source, extracted once into WORK_DIR/source -------------------------

source_dir=$work/source

# Extracts every file the recipes name that is not there yet, in one pass over the tarball.
fetch_sources() {
  [ "$(cat "$source_dir/version" 2>/dev/null)" = "$version" ] || rm -rf "$source_dir"
  local wanted=() path
  for path in "$@"; do
    [ -f "$source_dir/$path" ] || wanted+=("$path")
  done
  ((${#wanted[@]})) || return 0
  local scratch=$work/source.new
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "hardware lab: downloading linux-source-$series ($version, 140 MB) for ${wanted[*]}"
  (cd "$scratch" && download "linux-source-$series=$version")
  local patterns=()
  for path in "${wanted[@]}"; do patterns+=("linux-source-$series/$path"); done
  mkdir -p "$scratch/tree"
  dpkg-deb --fsys-tarfile "$scratch"/linux-source-*.deb |
    tar -xO "./usr/src/linux-source-$series.tar.xz" | xz -dc |
    tar -x -C "$scratch/tree" --strip-components=1 "${patterns[@]}" ||
    fail "cannot extract ${wanted[*]} from linux-source-$series"
  mkdir -p "$source_dir"
  (cd "$scratch/tree" && cp --parents "${wanted[@]}" "$source_dir/")
  echo "$version" >"$source_dir/version"
  rm -rf "$scratch"
}

# --- the recipes ---------------------------------------------------------------------------------

# Prints a recipe's source paths, one a line.
recipe_sources() {
  (
    sources=()
    # shellcheck source=/dev/null
    source "$1"
    printf '%s\n' "${sources[@]}"
  )
}

# The cache key of a recipe's modules: the kernel, the recipe and this script.
recipe_key() {
  { echo "$version $release"; cat "$1" "$here/build_modules.sh"; } | sha256sum | cut -d' ' -f1
}

# True when the recipe's modules were built for this kernel from this recipe.
recipe_built() {
  local out
  out=$work/built/$(basename "$1" .sh)
  [ "$(cat "$out/key" 2>/dev/null)" = "$(recipe_key "$1")" ] && compgen -G "$out/*.ko" >/dev/null
}

build_recipe() {
  local recipe=$1 name out folder
  recipe_built "$recipe" && return 0
  name=$(basename "$recipe" .sh)
  out=$work/built/$name
  folder=$work/module-build/$name
  rm -rf "$folder" "$out"
  mkdir -p "$folder" "$out"
  local path
  while IFS= read -r path; do
    cp "$source_dir/$path" "$folder/"
  done < <(recipe_sources "$recipe")
  echo "hardware lab: building the module $name for $release"
  # A bash of its own: errexit holds inside the recipe's prepare().
  # shellcheck disable=SC2016
  (cd "$folder" && bash -euo pipefail -c '
    kbuild=""
    source "$1"
    [ -n "$kbuild" ] || { echo "the recipe sets no kbuild text" >&2; exit 1; }
    printf "%s\n" "$kbuild" >Kbuild
    if declare -F prepare >/dev/null; then prepare; fi' recipe "$recipe") ||
    fail "the recipe $name cannot prepare its sources"
  if ! make -C "$headers" M="$folder" -j4 modules >"$folder/build.log" 2>&1; then
    tail -n 40 "$folder/build.log" >&2
    fail "the module $name does not build for $release (log: $folder/build.log)"
  fi
  compgen -G "$folder/*.ko" >/dev/null || fail "the recipe $name built no module"
  cp "$folder"/*.ko "$out/"
  recipe_key "$recipe" >"$out/key"
}

up_to_date=1
all_sources=()
for recipe in "$@"; do
  recipe_built "$recipe" || up_to_date=0
  while IFS= read -r path; do all_sources+=("$path"); done < <(recipe_sources "$recipe")
done
((up_to_date)) && exit 0

fetch_kbuild
check_tools
fetch_sources "${all_sources[@]}"
for recipe in "$@"; do build_recipe "$recipe"; done
