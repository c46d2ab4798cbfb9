#!/bin/sh
# Runs a test program on the current X display with openbox managing it: the window manager is
# started first, so the program finds it when it connects, and is stopped when the program ends.
# Usage: with-openbox.sh <program> [arguments...]
command -v openbox >/dev/null || { echo "with-openbox: openbox is not installed" >&2; exit 1; }
openbox --sm-disable 2>/dev/null &
wm=$!
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null' EXIT
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 $wm 2>/dev/null; then
    echo "with-openbox: openbox did not take the display" >&2
    exit 1
  fi
  sleep 0.1
done
"$@"
