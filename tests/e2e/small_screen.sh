#!/usr/bin/env bash
# On a screen smaller than the 800 x 600 field, --windowed opens a window scaled down to fit.
#   small_screen.sh GAME DATA_DIR
set -euo pipefail
game=$1
data=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
ALSOFT_DRIVERS=null "$game" --windowed --mute --data-dir "$data" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
  window=$(xdotool search --pid "$pid" --name Beadsnake 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window"; cat "$work/err"; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window ${WIDTH} x ${HEIGHT} at ${X},${Y}"
# 640 x 480 holds the field at 0.8: 640 x 480 exactly.
[ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 480 ] || { echo "the window does not fit the screen"; exit 1; }
