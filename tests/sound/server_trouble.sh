#!/usr/bin/env bash
# The real game against a sound server that misbehaves, on a private server of the test's own: how
# the game's stream shows in the server, ending the game at once whatever the server does, and the
# music coming back when a new server starts.
#   server_trouble.sh GAME DATA_DIR WAV_PROBE
# Exit 77 (skipped) only when no sound server can be started on this machine.
set -uo pipefail
game=$1
data=$2
probe=$3

# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/sound_lib.sh"
begin_on_private_server

# Waits for the game to end, at most LIMIT seconds after FROM; prints the time it took.
# False, after killing it, when it did not end in time.
gone_within() {
  local from=$1 limit=$2
  for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.02
  done
  local took
  took=$(since "$from" "$(now)")
  echo "$took"
  before "$took" "$limit" && ! kill -0 "$game_pid" 2>/dev/null
}

# Reaps the game; prints its status.
reap() {
  kill -KILL "$game_pid" 2>/dev/null
  wait "$game_pid"
  echo $?
  game_pid=""
}

# --- The stream in the server's list: the game's name, icon and role --------------------------------
start_game
sleep 1
inputs=$(pactl list sink-inputs)
game_input=$(awk -v RS='Sink Input #' '/application.process.id = "'"$game_pid"'"/' <<<"$inputs")
echo "$game_input" | grep -E 'media.name|application.name|application.icon_name|media.role'
for property in 'application.name = "Beadsnake"' 'application.icon_name = "beadsnake"' \
  'media.role = "game"'; do
  grep -qF "$property" <<<"$game_input" || fail "the game's stream lacks $property"
done
grep -q 'media.name = "Allegro Voice"' <<<"$game_input" && fail "the stream is named Allegro Voice"
grep -q 'media.name = ' <<<"$game_input" || fail "the game's stream was not found"
end_game properties

# A player's own setting of a property wins.
PULSE_PROP="media.role=music" start_game
sleep 1
pactl list sink-inputs | grep -q 'media.role = "music"' || fail "the player's PULSE_PROP was overridden"
end_game "player's properties"

# --- SIGTERM soon after start, while the sound opens or just after: gone within a second ------------
for delay in 0 0.3 0.6 1; do
  (cd "$work/home" && exec "$game" --windowed --data-dir "$data" 2>"$work/game.err") &
  game_pid=$!
  sleep "$delay"
  sent=$(now)
  kill -TERM "$game_pid"
  took=$(gone_within "$sent" 1) || fail "SIGTERM $delay s after start: still running after $took s"
  status=$(reap)
  echo "SIGTERM $delay s after start: gone in $took s, status $status"
  # So early the signal may come before the game has its handler: then it ends by the signal.
  [ "$status" = 0 ] || [ "$status" = 143 ] || fail "SIGTERM $delay s after start: status $status"
done

# --- A server that stops answering on the game-over screen: every way out takes under a second -----
# STALL (suspend: the sink suspended, as pasuspender does; stop: the server SIGSTOPped) and the way
# out (a key, or a signal).
while read -r stall way; do
  label="$stall, then $way"
  rm -f "$work/home/last.replay"
  start_game
  sleep 0.8
  press Return
  sleep 0.6
  press Escape
  sleep 0.5
  case $stall in
    suspend) pactl suspend-sink cap 1 ;;
    stop) kill -STOP "$server_pid" ;;
  esac
  sleep 0.5
  case $way in
    Escape) press Escape; sent=$pressed ;;
    *) sent=$(now); kill "-$way" "$game_pid" ;;
  esac
  took=$(gone_within "$sent" 1) || fail "$label: still running after $took s"
  status=$(reap)
  echo "$label: gone in $took s, status $status"
  [ "$status" = 0 ] || fail "$label: status $status"
  [ -s "$work/home/last.replay" ] || fail "$label: the game's replay was not kept"
  game_log | grep -q "left behind" || fail "$label: the log does not say the sound was left"
  case $stall in
    suspend) pactl suspend-sink cap 0 ;;
    stop) kill -CONT "$server_pid" ;;
  esac
done <<'CASES'
suspend Escape
stop Escape
suspend TERM
stop HUP
CASES

# --- The server goes and a new one comes: the music is back, at its level and mute -----------------
# A steady tone in place of the music, so that its level is known wherever the loop stands.
cp -r "$data" "$work/tone_data"
"$probe" loop-ogg "$work/tone_data/Velmarine.ogg" || fail "no tone file"
level=$(awk -v f="$("$probe" rms-ogg "$work/tone_data/Velmarine.ogg" 0 1)" \
  'BEGIN { printf "%.2f", f + 20 * log(50 / 255) / log(10) }')
game_data="$work/tone_data" start_game
sleep 1
stop_server
sleep 1.5
start_server 1 || fail "the second server did not start"
restarted=$(now)
record back
sleep 5
# Muted while the server is away, the music stays muted on the next one until M.
press m
stop_server
start_server 1 || fail "the third server did not start"
record muted
sleep 4
press m
unmuted=$pressed
sleep 1.5
end_game restart
stop_recording muted
grep "beadsnake:" "$work/game.err"
# The first recording ran on the second server, which is gone: its markers cannot be matched, so
# the music's return is timed from the recording's own start, which is later than the restart.
marker=$("$probe" start "$work/back.wav" 0)
[ "$marker" = none ] && marker=0.3
onset=$("$probe" onset "$work/back.wav" "$(awk -v m="$marker" 'BEGIN { print m + 0.15 }')")
if [ "$onset" = none ]; then
  fail "the music did not come back within 5 s of the new server"
else
  echo "music heard again $onset s after the new server started (within its recording's lag)"
  # A second after it is back: the marker and the new stream's first moments are past.
  heard=$("$probe" rms "$work/back.wav" "$(awk -v o="$onset" 'BEGIN { print o + 1 }')" \
    "$(awk -v o="$onset" 'BEGIN { print o + 2 }')")
  echo "music level after the restart ${heard} dBFS, expected ${level} dBFS"
  near "$heard" "$level" 1 || fail "the music did not come back at its level"
fi
# From a second after the marker (by then the game has been on the new server for a while) to a
# little before M: the recording's clock is tied to the test's only to within a tenth of a second.
quiet=$("$probe" last "$work/muted.wav" "$(at "$(awk -v t="$mark" 'BEGIN { printf "%.6f", t + 1 }')")" \
  "$(at "$(awk -v t="$unmuted" 'BEGIN { printf "%.6f", t - 0.3 }')")")
[ "$quiet" = none ] || fail "muted before the restart, the music was heard on the new server"
back=$("$probe" onset "$work/muted.wav" "$(at "$(awk -v t="$unmuted" 'BEGIN { printf "%.6f", t - 0.3 }')")")
if [ "$back" = none ]; then
  fail "M did not bring the music back on the new server"
else
  echo "music back $(since "$(at "$unmuted")" "$back") s after M on the new server"
  before "$back" "$(at "$(awk -v t="$unmuted" 'BEGIN { printf "%.6f", t + 0.5 }')")" ||
    fail "the music came back late after M on the new server"
fi
[ "$(grep -c "sound server went away" "$work/game.err")" = 2 ] ||
  fail "the server's two departures were not each said once"

[ "$failures" = 0 ] && echo "the game kept up with the sound server"
exit $((failures > 0))
