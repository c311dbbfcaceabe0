#!/usr/bin/env bash
# Process CPU of the game in play against the plain Allegro floor program, each on its own virtual
# screen, one after the other: the floor just before and just after the game, their mean the
# yardstick. (Run at once, the two programs and their X servers would share two cores, and at
# 1920 x 1080 neither would keep its 85 frames a second.)
#
#   bench/measure_cpu.sh BUILD_DIR [--seconds N] [--json FILE] [--size WxH]
#
# At 800x600 (the default) both run in an 800 x 600 window; at any other size both run full screen
# (a borderless window the size of the screen, the 800 x 600 canvas scaled into it between bars),
# which is how the game starts by default.
# The game starts from an empty temporary folder with the null sound driver; the pointer
# is moved over its window (no window manager: the keyboard focus follows the pointer), Enter
# starts play, and Left and Right are held in turn so that the snake runs a figure of eight and
# never leaves the field. CPU is the change of utime + stime in /proc/<pid>/stat (all threads)
# over stretches of the same length. At the end of the game's stretch a screenshot must still show
# the HUD, or the figure is marked as not in play.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"
size=800x600
args=()
while [ $# -gt 0 ]; do
    if [ "$1" = --size ]; then
        size=${2:?}
        shift 2
    else
        args+=("$1")
        shift
    fi
done
bench_args seconds 20 "${args[@]}"
seconds=$bench_value
bench_need Xvfb xdotool import convert

tmp=$(mktemp -d /tmp/beadsnake-cpu.XXXXXX)
pids=()
# Programs first, their X servers last (they were started first).
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        sleep 0.2
    done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# Starts a private X server and sets xvfb_display once it accepts clients. Not run in a command
# substitution: the server would hold its pipe open and the substitution would never end.
start_xvfb() {
    local name=$1
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -br 3>"$tmp/$name.display" \
        >/dev/null 2>"$tmp/$name.log" &
    pids+=($!)
    for _ in $(seq 200); do
        if [ -s "$tmp/$name.display" ]; then
            xvfb_display=:$(cat "$tmp/$name.display")
            return
        fi
        sleep 0.05
    done
    echo "measure_cpu: Xvfb did not start" >&2
    exit 1
}

# utime + stime of the whole process, in clock ticks.
cpu_ticks() {
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

now() { date +%s.%N; }

start_xvfb game
game_display=$xvfb_display
start_xvfb floor
floor_display=$xvfb_display

mkdir "$tmp/work"
mode=()
floor_mode=()
if [ "$size" = 800x600 ]; then
    mode=(--windowed)
else
    floor_mode=(--fullscreen)
fi

# "WALL CPU%" of a process over the next $seconds.
clk=$(getconf CLK_TCK)
cpu_over() {
    local a b t0 t1
    t0=$(now)
    a=$(cpu_ticks "$1")
    sleep "$seconds"
    t1=$(now)
    b=$(cpu_ticks "$1")
    awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v clk="$clk" \
        'BEGIN { printf "%.3f %.2f", t1 - t0, 100 * (b - a) / clk / (t1 - t0) }'
}

# The floor program's CPU % over one stretch; its output goes to $tmp/floor.out.
floor_stretch() {
    DISPLAY=$floor_display "$floor" "${floor_mode[@]}" --seconds $((seconds + 30)) \
        >>"$tmp/floor.out" 2>&1 &
    local pid=$! measured
    sleep 1.5
    measured=$(cpu_over "$pid")
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    echo "${measured#* }"
}
floor_before=$(floor_stretch)

(cd "$tmp/work" && ALSOFT_DRIVERS=null DISPLAY=$game_display exec "$game" "${mode[@]}" \
    >"$tmp/game.out" 2>&1) &
game_pid=$!
pids+=("$game_pid")

window=""
for _ in $(seq 100); do
    window=$(DISPLAY=$game_display xdotool search --pid "$game_pid" --name Beadsnake 2>/dev/null |
        head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "measure_cpu: the game's window did not appear" >&2; exit 1; }

export DISPLAY=$game_display
xdotool mousemove --window "$window" 400 300
sleep 1

# One full turn takes 360 / 1.4 = 257 ticks at 85 Hz: about 3.03 s. Left is held from the start;
# after half a turn the head is at the top of its circle going west, and from there a whole turn
# to the right and a whole turn to the left alternate, meeting at that point.
# Each switch waits for its own deadline from the start: sleeps counted from the last switch would
# add each xdotool's delay to the next, and on a loaded machine the figure then drifted until the
# snake left the screen.
turn=3.025
xdotool keydown Left keydown Return sleep 0.1 keyup Return
steer_start=$(now)
sleep_until() {
    local wait
    wait=$(awk -v d="$1" -v n="$(now)" 'BEGIN { w = d - n; print (w > 0 ? w : 0) }')
    sleep "$wait"
}
(
    switch=$(awk -v s="$steer_start" -v t="$turn" 'BEGIN { printf "%.3f", s + t / 2 - 0.1 }')
    keys=("Left" "Right")
    held=0
    while :; do
        sleep_until "$switch"
        xdotool keyup "${keys[held]}" keydown "${keys[1 - held]}"
        held=$((1 - held))
        switch=$(awk -v s="$switch" -v t="$turn" 'BEGIN { printf "%.3f", s + t }')
    done
) &
steer_pid=$!
pids+=("$steer_pid")

sleep 1
measure_start=$(now)
read -r wall game_cpu <<<"$(cpu_over "$game_pid")"

# Still in play: the HUD's white text is in the top-left corner only while the game frame shows.
# Where the canvas is scaled, that corner is found the way the game places the canvas.
import -display "$game_display" -window root "$tmp/end.png"
hud_area=$(awk -v s="$size" 'BEGIN {
    split(s, d, "x"); k = d[1] / 800; if (d[2] / 600 < k) k = d[2] / 600
    printf "%dx%d+%d+%d", 200 * k, 30 * k, (d[1] - 800 * k) / 2 + 5 * k, (d[2] - 600 * k) / 2 + 2 * k
}')
hud_pixels=$(convert "$tmp/end.png" -crop "$hud_area" +repage \
    -fx '(r>0.97 && g>0.97 && b>0.97) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:)
alive=yes
kill -0 "$game_pid" 2>/dev/null || alive=no
in_play=no
if [ "$alive" = yes ] && [ "$hud_pixels" -gt 20 ]; then
    in_play=yes
fi
# The steering loop and the xdotool it is waiting on (which would outlive it, holding the keys).
steer_child=$(pgrep -P "$steer_pid" || true)
kill "$steer_pid" $steer_child 2>/dev/null || true
xdotool keyup Left keyup Right 2>/dev/null || true

kill -TERM "$game_pid" 2>/dev/null || true
# SIGTERM ends the game the way its close button does; its X server must outlive that.
for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.05
done
if kill -0 "$game_pid" 2>/dev/null; then
    echo "note: the game was still running 5 s after SIGTERM" >&2
fi

floor_after=$(floor_stretch)
read -r floor_cpu ratio <<<"$(awk -v g="$game_cpu" -v fa="$floor_before" -v fb="$floor_after" \
    'BEGIN { f = (fa + fb) / 2; printf "%.2f %.3f\n", f, (f > 0 ? g / f : 0) }')"

# Frames a second over each whole run: the game logs its count as it closes, the floor prints it.
game_fps=$(sed -n 's/^.*screen: [0-9]* frames in .* s (\([0-9.]*\) a second).*$/\1/p' \
    "$tmp/work"/*.log 2>/dev/null | tail -n 1)
floor_fps=$(sed -n 's/^.*(\([0-9.]*\) frames\/s).*$/\1/p' "$tmp/floor.out" | tail -n 1)

echo "measure_cpu: $size, ${wall} s of play, steering since $(awk -v a="$steer_start" -v b="$measure_start" \
    'BEGIN { printf "%.1f", b - a }') s before"
printf '%-28s %8s\n' "process" "CPU %"
printf '%-28s %8s\n' "game (in play)" "$game_cpu"
printf '%-28s %8s\n' "plain floor program" "$floor_cpu"
printf '%-28s %8s\n' "  before / after the game" "$floor_before / $floor_after"
printf '%-28s %8s\n' "ratio game / floor" "$ratio"
printf '%-28s %8s\n' "game frames a second" "${game_fps:-?}"
printf '%-28s %8s\n' "floor frames a second" "${floor_fps:-?}"
echo "still in play at the end: $in_play (process alive: $alive, HUD pixels: $hud_pixels)"
sed 's/^/  /' "$tmp/floor.out"

if [ -n "$json" ]; then
    cp "$tmp/end.png" "$(dirname "$json")/cpu_end_screenshot.png"
    cat >"$json" <<EOF
{
  "size": "$size",
  "seconds": $wall,
  "game_cpu_percent": $game_cpu,
  "floor_cpu_percent": $floor_cpu,
  "ratio": $ratio,
  "game_fps": ${game_fps:-null},
  "floor_fps": ${floor_fps:-null},
  "in_play_at_end": $([ "$in_play" = yes ] && echo true || echo false),
  "hud_pixels_at_end": $hud_pixels
}
EOF
fi
[ "$in_play" = yes ]
