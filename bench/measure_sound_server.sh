#!/usr/bin/env bash
# How long the game takes to end, and to start, when the sound server misbehaves, and how soon the
# music is back on a new server. On a private PulseAudio server of the script's own, in a window on
# the display already there.
#
#   bench/measure_sound_server.sh BUILD_DIR [--cycles N]   (about five minutes at 40 cycles)
#
# Prints: the time from Escape on the game-over screen to the process's end, over N cycles (40 by
# default) with the sink suspended at a random moment of play; the same with the server stopped;
# the start-up time (to the window's appearance, and to the game's end once a SIGTERM is sent just
# after) with a server that accepts and never answers; the time from SIGTERM to the end with sound
# playing; the game's stream as the server lists it; the time from a new server's start to the game's
# stream on it.
set -uo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"
bench_args cycles 40 "$@"
cycles=$bench_value
bench_need pulseaudio pactl pacat xdotool /usr/bin/python3
# shellcheck disable=SC2034  # used by sound_lib.sh
data=$build/data
# shellcheck disable=SC2034  # used by sound_lib.sh
probe=$build/tests/sound/wav_probe
# shellcheck source=tests/sound/sound_lib.sh
source "$(dirname "$0")/../tests/sound/sound_lib.sh"
mkdir -p "$work/home"
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
unset PULSE_SERVER ALSOFT_DRIVERS PULSE_PROP
start_server 1 || { echo "$bench_name: a private sound server could not start" >&2; exit 1; }

# Seconds from FROM until the game has ended (at most 20 s).
until_gone() {
  for _ in $(seq 2000); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.005
  done
  since "$1" "$(now)"
  echo
  kill -KILL "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  game_pid=""
}

stats() {  # NAME: min, median, max of the numbers on stdin
  sort -n | awk -v n="$1" '{ v[NR] = $1 } END {
    printf "%-44s n=%d  min %.3f  median %.3f  max %.3f s\n", n, NR, v[1], v[int((NR + 1) / 2)], v[NR] }'
}

# Waits up to five seconds for a line of the game's log; false when it does not come.
log_says() {
  for _ in $(seq 100); do
    game_log | grep -q "$1" && return 0
    sleep 0.05
  done
  return 1
}

# One cycle: play, the stall at a random moment, Escape to the game-over screen (its record and
# replay stored), Escape again, timed to the process's end. A cycle whose keys the game did not take
# in time (a loaded machine) is counted as skipped, not timed.
skipped=0
for stall in suspend stop; do
  : >"$work/exit_$stall.txt"
  for _ in $(seq "$cycles"); do
    rm -f "$work/home/last.replay" "$work/home"/*.log
    start_game
    sleep 0.5
    press Return
    log_says "play began" || { press Return; log_says "play began"; } || {
      skipped=$((skipped + 1)); end_game skipped; continue; }
    sleep "$(awk -v s="$RANDOM" 'BEGIN { printf "%.2f", s % 100 / 100 }')"
    case $stall in
      suspend) pactl suspend-sink cap 1 ;;
      stop) kill -STOP "$server_pid" ;;
    esac
    sleep "$(awk -v s="$RANDOM" 'BEGIN { printf "%.2f", s % 50 / 100 }')"
    press Escape
    for _ in $(seq 100); do
      [ -s "$work/home/last.replay" ] && break
      sleep 0.05
    done
    # No game over: a stall of the loaded machine put up the pause screen, which Escape leaves.
    if [ ! -s "$work/home/last.replay" ]; then
      skipped=$((skipped + 1))
      end_game skipped
      case $stall in
        suspend) pactl suspend-sink cap 0 ;;
        stop) kill -CONT "$server_pid" ;;
      esac
      continue
    fi
    sleep 0.2
    press Escape
    until_gone "$pressed" >>"$work/exit_$stall.txt"
    case $stall in
      suspend) pactl suspend-sink cap 0 ;;
      stop) kill -CONT "$server_pid" ;;
    esac
  done
  stats "Escape to exit, $stall (incl. the key's 0.1 s)" <"$work/exit_$stall.txt"
done
echo "cycles skipped (keys not taken in time): $skipped"

: >"$work/term.txt"
for _ in $(seq 10); do
  start_game
  sleep "$(awk -v s="$RANDOM" 'BEGIN { printf "%.2f", 0.5 + s % 100 / 100 }')"
  sent=$(now)
  kill -TERM "$game_pid"
  until_gone "$sent" >>"$work/term.txt"
done
stats "SIGTERM to exit, sound playing" <"$work/term.txt"

/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(64)
time.sleep(1e6)' "$work/silent.socket" &
silent_pid=$!
sleep 0.3
: >"$work/silent.txt"
for _ in $(seq 5); do
  started=$(now)
  PULSE_SERVER="unix:$work/silent.socket" start_game
  # The warning is written when the wait is given up; the start screen follows at once.
  for _ in $(seq 1000); do
    grep -q "did not answer" "$work/game.err" && break
    sleep 0.005
  done
  echo "$(since "$started" "$(now)")" >>"$work/silent.txt"
  kill -TERM "$game_pid"
  until_gone "$(now)" >/dev/null
done
kill "$silent_pid"
stats "start to giving up on a silent server" <"$work/silent.txt"

start_game
sleep 1
echo "== the game's stream as the server lists it"
pactl list sink-inputs | awk -v RS='Sink Input #' '/application.process.id = "'"$game_pid"'"/' |
  grep -E 'media.name|application.name|application.icon_name|media.role|application.process.binary'
: >"$work/back.txt"
for _ in $(seq 5); do
  stop_server
  sleep 1.5
  start_server 1 || break
  started=$(now)
  for _ in $(seq 1000); do
    pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "Beadsnake"' && break
    sleep 0.01
  done
  echo "$(since "$started" "$(now)")" >>"$work/back.txt"
done
stats "new server to the game's stream on it" <"$work/back.txt"
end_game restart
