#!/usr/bin/env bash
# Runs modcat on a copy of the sample host directory, in scratch folders under
# the build directory; the originals in examples/host are never touched.
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
modcat="$root/$build/modcat"
scratch="$root/$build/demo"

rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$root/examples/host" "$scratch/host"

echo "== Build mode in $build/demo/host"
(cd "$scratch/host" && "$modcat")
echo
echo "== MODINFO.MSG now names the modules:"
grep -a -E '^NAM00[1-8] ' "$scratch/host/MODINFO.MSG"
