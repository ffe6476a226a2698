#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A new backend touches ravelio/ alone: in a copy of the source, one more row in
# ravelio/CMakeLists.txt and one more file beside it (a backend on paper that serves one address)
# are all it takes. The copy builds what the table feeds, the table's tests and the programs'
# --help test pass, the user guide's two blocks are written by the build (the doc test says how
# until they are), and no other file of the copy changes.
# Usage: paper_backend_test.sh SOURCE_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
source_dir="$1"
c_compiler="$2"
cxx_compiler="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }
started=$SECONDS

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
copy="$scratch/orvald"
mkdir -p "$copy"
# The tracked files and the new ones, as a clone would have them, without any build.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$copy"
else
  (cd "$source_dir" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xf - -C "$copy"
fi

# ---- The new backend: a row and a file, in ravelio/ ----
cat >"$copy/ravelio/paper_backend.cpp" <<'EOF'
// SPDX-License-Identifier: GPL-3.0-or-later
// A backend on paper: one port, which keeps the last byte written to it.
#include "ravelio/backend.h"

namespace ravelio {

namespace {

class PaperBackend final : public Backend {
 public:
  uint16_t In(uint16_t port) override { return port == 0x2E0 ? byte_ : 0; }
  void Out(uint16_t port, uint8_t value) override {
    if (port == 0x2E0) byte_ = value;
  }

 private:
  uint8_t byte_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakePaperBackend(const Host&, std::string&) {
  return std::make_unique<PaperBackend>();
}

}  // namespace ravelio
EOF
row='ravelio_backend(paper FILE paper_backend.cpp MAKER MakePaperBackend
  SUMMARY "紙のポートを使えません。" READING "kami no pōto o tsukaemasen"
  MEANING "The port on paper cannot be used"
  HELP "one port on paper, at 0x2E0, which keeps the last byte written to it"
  SETTING RAVELIO_PAPER_WHERE_THE_SHEET_LIES "the sheet the port is drawn on (default: none)")
'
cmake_lists="$copy/ravelio/CMakeLists.txt"
grep -q '^ravelio_write_backend_table()$' "$cmake_lists" ||
  fail "ravelio/CMakeLists.txt has no line ravelio_write_backend_table()"
awk -v row="$row" '/^ravelio_write_backend_table\(\)$/ { printf "%s\n", row } { print }' \
  "$cmake_lists" >"$scratch/rows" && cat "$scratch/rows" >"$cmake_lists"

# Every file of the copy as it stands with the backend added; compared at the end.
sums() { (cd "$copy" && find . -path ./build -prune -o -type f -print0 | sort -z |
  xargs -0 sha256sum); }
sums >"$scratch/before"

# ---- Build what the table feeds, with this build's compilers, unoptimised for speed ----
build="$copy/build"
cmake -S "$copy" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$c_compiler" \
  -DCMAKE_CXX_COMPILER="$cxx_compiler" -DCMAKE_BUILD_TYPE= -DORVALD_WERROR=ON \
  -DORVALD_BENCH=OFF >"$scratch/configure.log" 2>&1 ||
  { tail -n 40 "$scratch/configure.log" >&2; fail "the copy with the paper backend does not configure"; }
targets=(Ravelio ravelio_backends_test program_guide_test lampmeter_manual portprobe_manual
         lampboard_manual)
jobs=()
[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || jobs=(-j "${CTEST_PARALLEL_LEVEL:-4}")
cmake --build "$build" "${jobs[@]}" --target "${targets[@]}" >"$scratch/build.log" 2>&1 ||
  { tail -n 40 "$scratch/build.log" >&2; fail "the copy with the paper backend does not build"; }
built=$SECONDS

run_tests() { ctest --test-dir "$build" --output-on-failure -R "$1"; }
doc_test='^backend_docs_agree$'
# Until the guide has the row, the doc test fails and says how to write it.
if run_tests "$doc_test" >"$scratch/doc.log" 2>&1; then
  fail "backend_docs_agree passes although the guide does not list the paper backend yet"
fi
grep -q -- "--target backend_docs_update" "$scratch/doc.log" && grep -q -- "-DUPDATE=1" "$scratch/doc.log" ||
  { cat "$scratch/doc.log" >&2; fail "backend_docs_agree does not say how to write the guide's blocks"; }
cmake --build "$build" --target backend_docs_update >"$scratch/update.log" 2>&1 ||
  { cat "$scratch/update.log" >&2; fail "backend_docs_update failed"; }

run_tests "$doc_test|^backend_help_wraps$|^BackendTable\.|^BackendChoice|^Programs/ProgramGuide\." ||
  fail "the doc, help or table tests fail with the paper backend"
guide="$copy/docs/user-guide.md"
grep -qF '| `paper` | one port on paper' "$guide" || fail "the guide's table has no paper row"
grep -qF '| 紙のポートを使えません。 | kami no pōto o tsukaemasen |' "$guide" ||
  fail "the guide's glossary has no row for the paper backend's message"
help=$("$build/bin/portprobe" --help)
grep -q ' paper\b' <<<"$help" || fail "portprobe --help does not name the paper backend: $help"
grep -q 'RAVELIO_PAPER_WHERE_THE_SHEET_LIES' "$build/portprobe/orvald-portprobe.1" ||
  fail "the manual page has not the paper backend's setting"

# Nothing changed but the guide's blocks, which the build wrote.
sums >"$scratch/after"
changed=$( (diff "$scratch/before" "$scratch/after" || true) | sed -n 's/^> [0-9a-f]*  \.\///p')
[ "$changed" = "docs/user-guide.md" ] || fail "files changed besides the guide's blocks: $changed"
outside=$(diff <(sed '/^<!-- backends: made/,/^<!-- end of backends -->/d;
                      /^<!-- backend messages: made/,/^<!-- end of backend messages -->/d' \
                   "$source_dir/docs/user-guide.md") \
               <(sed '/^<!-- backends: made/,/^<!-- end of backends -->/d;
                      /^<!-- backend messages: made/,/^<!-- end of backend messages -->/d' \
                   "$guide") || true)
[ -z "$outside" ] || fail "the guide changed outside its generated blocks: $outside"
echo "ok: a backend in ravelio/ alone (build $((built - started)) s, all $((SECONDS - started)) s)"
