#!/usr/bin/env bash
# Line coverage of each target's own units, from running its corpora through
# the coverage build (cmake -S fuzz -B build-fuzz-cov -DMODCAT_FUZZ_COVERAGE=ON
# -DCMAKE_CXX_COMPILER=clang++).
#
#   fuzz/coverage.sh COVBUILD [EXTRA]     (EXTRA/<target>: more corpora, e.g.
#                                          build-fuzz/corpus after a campaign)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cov=$1
extra=${2:-}

units_of() {
  case $1 in
    msgsrc) echo src/msgsrc/optblock.cpp src/msgsrc/applyem.cpp src/msgsrc/changes.cpp ;;
    mcv) echo src/msgfile/mcv.cpp src/app/helpexport.cpp ;;
    cfg) echo src/msgfile/tfscan.cpp src/msgfile/langs.cpp ;;
    gmdnam) echo src/app/gmdnam.cpp ;;
    keys) echo src/platform/terminal/keymap.cpp ;;
    render) echo src/platform/terminal/terminal_render.cpp src/platform/terminal/terminal_style.cpp ;;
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
  for u in $(units_of "$t"); do units+=("$root/$u"); done
  echo "== $t"
  llvm-cov report "$bin" -instr-profile="$cov/$t.profdata" "${units[@]}" | sed -n '1,2p;/TOTAL/p;/\.cpp/p'
done
