#!/usr/bin/env bash
# Runs the tests of a Windows cross build (make windows-test) under Wine: the
# unit tests and the end-to-end suite, in a Wine prefix of the build's own
# (made once, some seconds) with one wineserver kept up for the whole run, so
# that each start of a program costs tens of milliseconds, not seconds.
set -euo pipefail
build=${1:?usage: run_under_wine.sh BUILD_DIR [JOBS]}
jobs=${2:-2}

export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialog: the programs are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 wineboot -i >/dev/null 2>&1 || true
fi
# One server kept up for the whole run (it stops itself 10 minutes after the
# last program should this script be killed), started before any program so
# that none starts a short-lived one of its own; it is up once its socket is.
wineserver -k 2>/dev/null || true
wineserver -p600 &
trap 'wineserver -k 2>/dev/null || true' EXIT
socket=$(printf '/tmp/.wine-%d/server-%x-%x/socket' "$(id -u)" \
  "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
for _ in $(seq 300); do
  [ -S "$socket" ] && break
  sleep 0.1
done
# The session's own programs (services, the desktop) start once, here, rather
# than inside the first test's time.
timeout 300 wineboot >/dev/null 2>&1 || true
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
