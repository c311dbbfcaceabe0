#!/bin/sh
# make_screenshots.sh [GAME]
# Plays the real game on a virtual 800x600 display and writes the pictures the AppStream metainfo
# shows into packaging/screenshots/: the start screen, a game under way, the game-over screen.
# GAME is a built beadsnake with its data/ beside it (default build/release/beadsnake).
# Needs xvfb-run, xdotool and ImageMagick's import and convert.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$repo/build/release/beadsnake}")
out=$repo/packaging/screenshots

if [ -z "${BEADSNAKE_SCREENSHOT_DISPLAY:-}" ]; then
    # A display of its own, exactly the window's size: with no window manager the window then
    # covers it, and a shot of the whole display is a shot of the window.
    export BEADSNAKE_SCREENSHOT_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 800x600x24 -noreset" "$0" "$game"
fi

for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "make_screenshots: $tool is missing" >&2; exit 1; }
done
[ -x "$game" ] || { echo "make_screenshots: no game at $game" >&2; exit 1; }

# A game run from its build tree keeps its record and log in the working folder: a scratch one.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/beadsnake-shots.XXXXXX")
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# Without a window manager the focus follows the pointer.
press() {
    xdotool mousemove 400 300 keydown "$1" sleep 0.1 keyup "$1"
}
# Small files: the picture is reduced to 256 colours and carries no time stamps.
shot() {
    import -window root "$tmp/shot.png"
    convert "$tmp/shot.png" -strip -colors 256 -define png:exclude-chunks=date,time \
        "PNG8:$out/$1.png"
    echo "$out/$1.png: $(wc -c <"$out/$1.png") bytes"
}

(cd "$tmp" && exec env ALSOFT_DRIVERS=null "$game" --windowed --mute) >"$tmp/game.out" 2>&1 &
game_pid=$!
# Start-up reads and decodes the data before the start screen shows.
sleep 5
xdotool mousemove 400 300
sleep 0.5
shot title

press Return
# The snake sets off rightwards near the bottom edge; held left, it circles in the lower middle of
# the field, where it stays while the shot is taken.
xdotool keydown Left
sleep 4
shot play
xdotool keyup Left

press Escape
sleep 1.5
shot game_over

kill -TERM "$game_pid" 2>/dev/null || true
wait "$game_pid" || true
game_pid=
