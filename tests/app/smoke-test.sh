#!/usr/bin/env bash
# Smoke test of the real program: started under xvfb-run with settings and a
# home folder of its own, it must stay up a few seconds and exit 0 on SIGTERM.
# Exit 77 (skipped) when xvfb-run is missing, unless CI is set.
set -uo pipefail
program=$1

if ! command -v xvfb-run >/dev/null; then
  if [ -n "${CI:-}" ]; then echo "xvfb-run is missing under CI" >&2; exit 1; fi
  echo "xvfb-run is not installed: skipped"; exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config"

# The program runs in the background of a shell that xvfb-run starts; that
# shell sends it SIGTERM after a few seconds and passes its exit status on.
HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" & pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; echo "the program ended early with status $?" >&2; exit 2; fi
    kill -TERM "$pid"
    wait "$pid"' smoke "$program" >"$work/log" 2>&1
status=$?
cat "$work/log"
if [ "$status" -ne 0 ]; then
  echo "smoke test failed: exit status $status" >&2
  exit 1
fi
if [ ! -f "$work/config/Brindlemark/Brindlemark.ini" ]; then
  echo "smoke test failed: the program wrote no settings under its own XDG_CONFIG_HOME" >&2
  exit 1
fi
echo "smoke test passed"
