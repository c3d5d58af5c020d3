#!/usr/bin/env bash
# Runs a cross-built unit test program under Wine. On a loaded machine Wine
# now and then fails to start a program at all (it ends with status 1 before
# the program's main runs). A GoogleTest program always writes to standard
# output before anything else, so a run that ends in failure having written
# nothing there never ran: it is started again, at most twice, and said so.
# A run that wrote a byte keeps its outcome, so a real failure stays one.
# usage: wine_unit.sh WINE PROGRAM [ARGS...]
wine=$1
shift
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
for try in 1 2 3; do
  "$wine" "$@" | tee "$out"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$try" -eq 3 ]; then
    exit "$status"
  fi
  echo "wine_unit.sh: $1 ended with status $status before it began; starting it again" >&2
done
