#!/usr/bin/env bash
# Runs modcat on a copy of the sample host directory, in scratch folders under
# the build directory; the originals in examples/host are never touched.
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case $build in
  /*) out=$build ;;
  *) out=$root/$build ;;
esac
modcat="$out/modcat"
scratch="$out/demo"

rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$root/examples/host" "$scratch/host"

echo "== Build mode in $build/demo/host"
(cd "$scratch/host" && "$modcat")
echo
echo "== MODINFO.MSG now names the modules:"
grep -a -E '^NAM00[1-8] ' "$scratch/host/MODINFO.MSG"

echo
echo "== Compile the catalogue: $build/demo/host/MODINFO.MCV"
(cd "$scratch/host" && "$out/mcvmake" MODINFO.MSG MODINFO.MCV)
mkdir -p "$scratch/save"
cp "$scratch/host/MODINFO.MCV" "$scratch/save/"
echo
echo "== SAVE mode in the empty folder $build/demo/save"
(cd "$scratch/save" && "$modcat" SAVE)
echo
echo "== The help screens came back:"
(cd "$scratch/save" && ls -l -- *.IBM *.ANS *.ASC)

echo
echo "== A module without a \"Module Name:\" line ends the run in the crash box"
mkdir -p "$scratch/broken"
cp "$root/examples/host/NORVEX.CFG" "$root/examples/host/MODINFO.MSG" "$scratch/broken/"
printf '; this description file has no name line\r\nVersion: 1\r\n' >"$scratch/broken/NONAME.MDF"
status=0
(cd "$scratch/broken" && "$modcat") || status=$?
echo "(exit code $status; the crash log $build/demo/broken/CATASTRO.TXT holds:)"
cat "$scratch/broken/CATASTRO.TXT"
