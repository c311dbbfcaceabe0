#!/usr/bin/env bash
# Two monitors side by side (mutter as a Wayland compositor, the game on its XWayland): full screen
# covers the window's own monitor only, and leaving it puts the window back.
#   two_monitors.sh GAME DATA_DIR [SCREENSHOT_DIR]
set -euo pipefail
game=$1
data=$2
shots=${3:-}
work=$(mktemp -d)
chmod 700 "$work"
wm=
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$wm" ]; then kill -- "-$wm" 2>/dev/null; wait "$wm" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; echo "--- game's log:"; cat "$work/openlayer.log" 2>/dev/null; exit 1; }

# A process group of its own, so that the compositor, its bus and XWayland all go at the end.
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work" \
  setsid dbus-run-session -- mutter --wayland --headless --wayland-display beadsnake-test \
  --virtual-monitor 1920x1080 --virtual-monitor 1920x1080 >"$work/mutter.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log")
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { cat "$work/mutter.log"; echo "mutter gave no X display"; exit 1; }
export DISPLAY=$display
XAUTHORITY=$(ls "$work"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1 || true)
export XAUTHORITY

cd "$work"
ALSOFT_DRIVERS=null "$game" --windowed --mute --data-dir "$data" 2>"$work/err" &
pid=$!
for _ in $(seq 150); do
  window=$(xdotool search --pid "$pid" --name Beadsnake 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/err"; fail "no window"; }

place() { eval "$(xdotool getwindowgeometry --shell "$window")"; }
full() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
shot() { [ -z "$shots" ] || import -window "$window" "$shots/$1.png" 2>/dev/null || true; }
wait_for() { for _ in $(seq 50); do place; if eval "$1"; then return 0; fi; sleep 0.1; done; return 1; }

# Onto the right-hand monitor.
xdotool windowmove --sync "$window" 2500 300 || true
wait_for '[ "$X" -ge 1920 ]' || fail "the window did not move to the right-hand monitor"
sleep 0.5
place
x0=$X y0=$Y
echo "window ${WIDTH} x ${HEIGHT} at ${X},${Y}"
shot two-monitors-window

for round in 1 2; do
  xdotool key F11
  wait_for 'full && [ "$WIDTH" -eq 1920 ] && [ "$HEIGHT" -eq 1080 ]' ||
    fail "round $round: not in full screen: ${WIDTH} x ${HEIGHT} at ${X},${Y}"
  echo "full screen ${WIDTH} x ${HEIGHT} at ${X},${Y}"
  [ "$X" -eq 1920 ] && [ "$Y" -eq 0 ] || fail "round $round: full screen is not the window's monitor"
  sleep 0.5
  shot two-monitors-full-screen
  xdotool key F11
  wait_for '! full && [ "$WIDTH" -eq 800 ]' || fail "round $round: not back: ${WIDTH} x ${HEIGHT}"
  echo "back ${WIDTH} x ${HEIGHT} at ${X},${Y}"
  [ $(( X > x0 ? X - x0 : x0 - X )) -le 40 ] && [ $(( Y > y0 ? Y - y0 : y0 - Y )) -le 40 ] ||
    fail "round $round: back at ${X},${Y}, not near ${x0},${y0}"
done
