#!/bin/sh
# no_display.sh GAME
# Started where there is no display, the game must fail and tell the player where it can run.
set -u
work=$(mktemp -d) || exit 1
out=$(cd "$work" && env -u DISPLAY "$1" --mute 2>&1)
status=$?
rm -rf "$work"
echo "$out"
[ "$status" -ne 0 ] || { echo "FAIL: the game exited with status 0"; exit 1; }
echo "$out" | grep -q "desktop session" || { echo "FAIL: no word of the desktop session"; exit 1; }
