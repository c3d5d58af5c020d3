#!/usr/bin/env bash
# Line coverage of each target's own units, from running its corpora through
# the coverage build (cmake -S fuzz -B build-fuzz-cov -DMODCAT_FUZZ_COVERAGE=ON
# -DCMAKE_CXX_COMPILER=clang++).
#
#   fuzz/coverage.sh COVBUILD [EXTRA]     (EXTRA/<target>: more corpora, e.g.
#                                          build-fuzz/corpus after a campaign)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: the targets work in a scratch directory of their own.
cov=$(cd "$1" && pwd)
extra=${2:+$(cd "$2" && pwd)}

# The units each target is for (found by name, wherever their folder is).
units_of() {
  case $1 in
    msgsrc) echo optblock.cpp optwrite.cpp applyem.cpp changes.cpp preview.cpp ;;
    mcv) echo mcv.cpp helpexport.cpp ;;
    cfg) echo tfscan.cpp langs.cpp ;;
    gmdnam) echo gmdnam.cpp ;;
    keys) echo keymap.cpp ;;
    render) echo terminal_render.cpp terminal_style.cpp terminal_glyphs.cpp ;;
  esac
}

for bin in "$cov"/*_fuzz; do
  name=$(basename "$bin")
  t=${name%_fuzz}
  dirs=("$root/fuzz/corpus/$t")
  [ -n "$extra" ] && [ -d "$extra/$t" ] && dirs+=("$extra/$t")
  rm -f "$cov/$t".prof*
  LLVM_PROFILE_FILE="$cov/$t.profraw" "$bin" -runs=0 "${dirs[@]}" >/dev/null 2>&1
  llvm-profdata merge -sparse "$cov/$t.profraw" -o "$cov/$t.profdata"
  units=()
  for u in $(units_of "$t"); do units+=($(find "$root/src" -name "$u")); done
  echo "== $t"
  llvm-cov report "$bin" -instr-profile="$cov/$t.profdata" "${units[@]}" | sed -n '1,2p;/TOTAL/p;/\.cpp/p'
done
