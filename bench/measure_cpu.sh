#!/usr/bin/env bash
# Process CPU of the game in play against the plain Allegro floor program, each on its own virtual
# screen, one after the other: the floor just before and just after the game, their mean the
# yardstick. (Run at once, the two programs and their X servers would share two cores, and at
# 1920 x 1080 neither would keep its 85 frames a second.) The same game is also measured on its
# still screens: the start screen, the pause screen and paused with the window unmapped (as a
# window manager minimises it) before play, and the game-over screen after it.
#
#   bench/measure_cpu.sh BUILD_DIR [--seconds N] [--json FILE] [--size WxH] [--still-seconds N]
#
# At 800x600 (the default) both run in an 800 x 600 window; at any other size both run full screen
# (a borderless window the size of the screen, the 800 x 600 canvas scaled into it between bars),
# which is how the game starts by default.
# The game starts from an empty temporary folder, its sound going to a private PulseAudio server
# with a null sink, as most desktops' sound goes to their server (without pulseaudio: to
# OpenAL's null output, whose driver polls every millisecond and costs more); the pointer
# is moved over its window (no window manager: the keyboard focus follows the pointer), Enter
# starts play, P pauses it at once and resumes it, and Left and Right are held in turn so that the
# snake runs a figure of eight and never leaves the field; Escape ends the game. CPU is the change of utime + stime in /proc/<pid>/stat (all threads)
# over stretches of the same length. At the end of the game's stretch a screenshot must still show
# the HUD, or the figure is marked as not in play; a still screen's screenshot must show its
# centred text and no HUD. Wake-ups are the voluntary context switches of the game's main thread
# (/proc/<pid>/task/<pid>/status) over the stretch: each is one sleep ended.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"
size=800x600
still_seconds=5
args=()
while [ $# -gt 0 ]; do
    if [ "$1" = --size ]; then
        size=${2:?}
        shift 2
    elif [ "$1" = --still-seconds ]; then
        still_seconds=${2:?}
        shift 2
    else
        args+=("$1")
        shift
    fi
done
bench_args seconds 20 "${args[@]}"
seconds=$bench_value
bench_need Xvfb xdotool import convert

# shellcheck source=tests/sound/sound_lib.sh
source "$(dirname "$0")/../tests/sound/sound_lib.sh"
tmp=$(mktemp -d /tmp/beadsnake-cpu.XXXXXX)
pids=()
# Programs first, their X servers last (they were started first), the sound server after them
# (its stream of silence never ends by itself).
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        sleep 0.2
    done
    stop_server
    wait 2>/dev/null || true
    rm -rf "$tmp" "$work"
}
trap cleanup EXIT

mkdir -p "$work/home"
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
unset PULSE_SERVER ALSOFT_DRIVERS
sound=pulseaudio
if ! command -v pulseaudio >/dev/null || ! start_server 1; then
    sound="OpenAL's null output"
    export ALSOFT_DRIVERS=null
fi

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

# utime + stime of the whole process, in clock ticks; of its main thread alone with a second
# argument.
cpu_ticks() {
    sed 's/^.*) //' "/proc/$1/${2:+task/$1/}stat" | awk '{ print $12 + $13 }'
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

# Voluntary context switches of a process's main thread so far.
main_thread_sleeps() {
    awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status"
}

# "WALL CPU% WAKEUPS/s MAIN_CPU%" of a process over the next SECONDS (default $seconds): the
# main thread's own share tells the game's loop from the threads of the sound and the drawing.
clk=$(getconf CLK_TCK)
cpu_over() {
    local a b m0 m1 t0 t1 s0 s1
    t0=$(now)
    a=$(cpu_ticks "$1")
    m0=$(cpu_ticks "$1" main)
    s0=$(main_thread_sleeps "$1")
    sleep "${2:-$seconds}"
    t1=$(now)
    b=$(cpu_ticks "$1")
    m1=$(cpu_ticks "$1" main)
    s1=$(main_thread_sleeps "$1")
    awk -v a="$a" -v b="$b" -v m0="$m0" -v m1="$m1" -v t0="$t0" -v t1="$t1" -v clk="$clk" \
        -v s0="$s0" -v s1="$s1" 'BEGIN { t = t1 - t0
            printf "%.3f %.2f %.1f %.2f", t, 100 * (b - a) / clk / t, (s1 - s0) / t,
                100 * (m1 - m0) / clk / t }'
}

# The floor program's CPU % over one stretch; its output goes to $tmp/floor.out.
floor_stretch() {
    DISPLAY=$floor_display "$floor" "${floor_mode[@]}" --seconds $((seconds + 30)) \
        >>"$tmp/floor.out" 2>&1 &
    local pid=$! measured
    sleep 1.5
    read -r _ measured _ <<<"$(cpu_over "$pid")"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$measured"
}
floor_before=$(floor_stretch)

(cd "$tmp/work" && DISPLAY=$game_display exec "$game" "${mode[@]}" \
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

# White pixels in a part of the canvas, found the way the game places the canvas in the screen:
# white_pixels IMAGE W H X Y (canvas coordinates).
white_pixels() {
    local area
    area=$(awk -v s="$size" -v w="$2" -v h="$3" -v x="$4" -v y="$5" 'BEGIN {
        split(s, d, "x"); k = d[1] / 800; if (d[2] / 600 < k) k = d[2] / 600
        printf "%dx%d+%d+%d", w * k, h * k, (d[1] - 800 * k) / 2 + x * k, (d[2] - 600 * k) / 2 + y * k
    }')
    convert "$1" -crop "$area" +repage \
        -fx '(r>0.97 && g>0.97 && b>0.97) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:
}
# The HUD's white text is in the top-left corner only while the game frame shows.
hud_pixels() { white_pixels "$1" 200 30 5 2; }

# still NAME: measures the screen now up and checks that it shows centred text and no HUD.
still_names=()
still_rows=()
still() {
    local wall cpu wakeups main shows=-
    read -r wall cpu wakeups main <<<"$(cpu_over "$game_pid" "$still_seconds")"
    if [ "$1" != paused_minimised ]; then
        shows=yes
        import -display "$game_display" -window root "$tmp/$1.png"
        if [ "$(white_pixels "$tmp/$1.png" 400 100 200 250)" -le 20 ] ||
            [ "$(hud_pixels "$tmp/$1.png")" -gt 0 ]; then
            shows=no
        fi
    fi
    still_names+=("$1")
    still_rows+=("$cpu $main $wakeups $shows")
}

xdotool mousemove --window "$window" 400 300
sleep 1
still start
# Paused at once, before the snake has moved, so that the steering below starts where it expects.
# Each key is pressed and released as a player would: the pause screen waits for P to be seen up
# before a new press closes it.
xdotool key Return key p
sleep 1
still pause
xdotool windowunmap "$window"
sleep 1
still paused_minimised
xdotool windowmap "$window"
sleep 0.5
xdotool mousemove --window "$window" 400 300
sleep 0.5

# One full turn takes 360 / 1.4 = 257 ticks at 85 Hz: about 3.03 s. Left is held from the start;
# after half a turn the head is at the top of its circle going west, and from there a whole turn
# to the right and a whole turn to the left alternate, meeting at that point.
# Each switch waits for its own deadline from the start: sleeps counted from the last switch would
# add each xdotool's delay to the next, and on a loaded machine the figure then drifted until the
# snake left the screen.
turn=3.025
xdotool keydown Left keydown p sleep 0.1 keyup p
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
read -r wall game_cpu game_wakeups game_main_cpu <<<"$(cpu_over "$game_pid")"

import -display "$game_display" -window root "$tmp/end.png"
hud_pixels=$(hud_pixels "$tmp/end.png")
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

# A game that left the field is on its game-over screen already. Escape there ends the game.
if [ "$alive" = yes ]; then
    if [ "$in_play" = yes ]; then
        xdotool key Escape
        sleep 1
    fi
    still game_over
    xdotool key Escape
fi
for _ in $(seq 40); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.05
done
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
printf '%-28s %8s\n' "game frames a second" "${game_fps:-?} (whole run: still screens draw little)"
printf '%-28s %8s\n' "floor frames a second" "${floor_fps:-?}"
echo "still in play at the end: $in_play (process alive: $alive, HUD pixels: $hud_pixels)"
# A main thread starved for a quarter of a second pauses the game by itself (a loaded machine).
grep -hs 'stall' "$tmp/work"/*.log | sed 's/^/  game: /' || true
echo "sound through $sound; the game's log: $(grep -hs 'sound: ' "$tmp/game.out" "$tmp/work"/*.log | head -n 1 | sed 's/^.*: //')"
echo "still screens, $still_seconds s each; the main thread's CPU and wake-ups a second"
printf '%-28s %8s %8s %10s %8s\n' "screen" "CPU %" "main %" "wake-ups/s" "shown"
printf '%-28s %8s %8s %10s %8s\n' "(play)" "$game_cpu" "${game_main_cpu:-?}" "${game_wakeups:-?}" ""
for i in "${!still_names[@]}"; do
    # shellcheck disable=SC2086  # the row is four words
    printf '%-28s %8s %8s %10s %8s\n' "${still_names[i]}" ${still_rows[i]}
done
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
  "hud_pixels_at_end": $hud_pixels,
  "game_wakeups_per_second": ${game_wakeups:-null},
  "game_main_thread_cpu_percent": ${game_main_cpu:-null},
  "still_seconds": $still_seconds,
  "sound": "$sound",
  "still": {$(for i in "${!still_names[@]}"; do
        read -r c m w sh <<<"${still_rows[i]}"
        printf '%s\n    "%s": {"cpu_percent": %s, "main_thread_cpu_percent": %s, "wakeups_per_second": %s, "shown": %s}' \
            "$([ "$i" -gt 0 ] && echo ,)" "${still_names[i]}" "$c" "$m" "$w" \
            "$(case "$sh" in yes) echo true ;; no) echo false ;; *) echo null ;; esac)"
    done)
  }
}
EOF
fi
[ "$in_play" = yes ]
