#!/usr/bin/env bash
# Plays the real game into a private sound server and listens to what reaches it: the music at its
# level, M silencing and restoring it, the music's loop seam, each effect of a kept game at the
# tick of its event, --mute, the server dying during play, and no server at all.
#   listen.sh GAME DATA_DIR WAV_PROBE EFFECT_TICKS REPLAY
# Exit 77 (skipped) only when no sound server can be started on this machine.
set -uo pipefail
game=$1
data=$2
probe=$3
effect_ticks=$4
replay=$5

# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/sound_lib.sh"
begin_on_private_server

# --- The music at its level; M silences it, M again brings it back --------------------------------
record music
start_game
sleep 1.5
press m
m1=$pressed
sleep 1.2
press m
m2=$pressed
sleep 1.2
end_game music
stop_recording music
game_log | grep -qx "sound: pulseaudio" || game_log | sed 's/^/  log: /'
game_log | grep -qx "sound: pulseaudio" || fail "the log does not name the server as the sound path"
rec="$work/music.wav"
onset=$("$probe" onset "$rec" "$(at "$shown")")
if [ "$onset" = none ]; then
  fail "no music heard after the start screen"
else
  echo "music heard $(since "$(at "$shown")" "$onset") s after the window appeared"
  before "$onset" "$(awk -v a="$(at "$shown")" 'BEGIN { print a + 0.5 }')" ||
    fail "the music started later than 0.5 s after the start screen"
  # 50 of 255 of the file's own level, compared over the same stretch of the music.
  heard=$("$probe" rms "$rec" "$(awk -v o="$onset" 'BEGIN { print o + 0.1 }')" \
    "$(awk -v o="$onset" 'BEGIN { print o + 0.9 }')")
  file=$("$probe" rms-ogg "$data/Velmarine.ogg" 0.1 0.9)
  expect=$(awk -v f="$file" 'BEGIN { printf "%.2f", f + 20 * log(50 / 255) / log(10) }')
  echo "music level ${heard} dBFS, the file ${file} dBFS, expected ${expect} dBFS"
  near "$heard" "$expect" 1 || fail "the music is not at 50/255 of the file's level (1 dB)"
  # M: quiet from one tick after the key until the second M. The time measured runs from
  # xdotool's key to the sink, so it also holds the X server's delivery, the wait for the next
  # frame and the server's buffering; 300 ms allowed, for a loaded machine (what is seen:
  # docs/performance.md, "Behind the comments").
  last=$("$probe" last "$rec" "$(at "$m1")" "$(at "$m2")")
  if [ "$last" = none ]; then
    echo "silent at once after M"
  else
    echo "last sound $(since "$(at "$m1")" "$last") s after M was pressed"
    before "$last" "$(awk -v a="$(at "$m1")" 'BEGIN { print a + 0.3 }')" ||
      fail "M did not silence the music"
  fi
  back=$("$probe" onset "$rec" "$(at "$m2")")
  if [ "$back" = none ]; then
    fail "the second M did not bring the music back"
  else
    echo "music back $(since "$(at "$m2")" "$back") s after the second M"
    before "$back" "$(awk -v a="$(at "$m2")" 'BEGIN { print a + 0.3 }')" ||
      fail "the music came back late after the second M"
    # The stream went on while muted, so the file's stretch is the one as long after its start.
    pos=$(awk -v b="$back" -v o="$onset" 'BEGIN { print b - o }')
    heard=$("$probe" rms "$rec" "$(awk -v b="$back" 'BEGIN { print b + 0.1 }')" \
      "$(awk -v b="$back" 'BEGIN { print b + 0.8 }')")
    file=$("$probe" rms-ogg "$data/Velmarine.ogg" "$(awk -v p="$pos" 'BEGIN { print p + 0.1 }')" \
      "$(awk -v p="$pos" 'BEGIN { print p + 0.8 }')")
    expect=$(awk -v f="$file" 'BEGIN { printf "%.2f", f + 20 * log(50 / 255) / log(10) }')
    echo "music level after the second M ${heard} dBFS, expected ${expect} dBFS"
    near "$heard" "$expect" 1 || fail "the music did not come back at its level"
  fi
fi

# --- The music loops without a gap or a click ---------------------------------------------------
# The game's own music is 73 s long, so the game plays a 1 s loop in its place from a copy of the
# data (the real file's seam is checked where it is made): a steady tone a whole number of periods
# long, in which any gap shows as a quiet window and any click as a step larger than the tone's
# own. Three passes, two seams, are heard; the music starts at the file's start, so each seam
# falls a whole second after it is first heard.
cp -r "$data" "$work/loop_data"
"$probe" loop-ogg "$work/loop_data/Velmarine.ogg" || fail "no loop file"
read -r file_step file_seam < <("$probe" steps-ogg "$work/loop_data/Velmarine.ogg")
record loop
game_data="$work/loop_data" start_game
sleep 3.4
end_game loop
stop_recording loop
onset=$("$probe" onset "$work/loop.wav" "$(at "$shown")")
if [ "$onset" = none ]; then
  fail "loop: no music heard"
else
  # At the music's volume; 3 steps of 16-bit rounding allowed, the file's and the recording's.
  step_limit=$(awk -v s="$file_step" 'BEGIN { printf "%.5f", s * 50 / 255 + 3 / 32768 }')
  level=$(awk -v f="$("$probe" rms-ogg "$work/loop_data/Velmarine.ogg" 0 1)" \
    'BEGIN { printf "%.2f", f + 20 * log(50 / 255) / log(10) }')
  # 100 ms either side of each seam: a loaded machine can starve the sound anywhere now and then
  # (docs/performance.md, "Behind the comments"), which is not the loop's doing.
  for seam in 1 2; do
    from=$(awk -v o="$onset" -v s="$seam" 'BEGIN { print o + s - 0.1 }')
    to=$(awk -v o="$onset" -v s="$seam" 'BEGIN { print o + s + 0.1 }')
    step=$("$probe" steps "$work/loop.wav" "$from" "$to")
    quietest=$("$probe" quietest "$work/loop.wav" "$from" "$to")
    echo "loop: seam $seam heard: largest step $step (at most $step_limit)," \
      "quietest 10 ms $quietest dBFS (music $level dBFS)"
    before "$step" "$step_limit" || fail "loop: a click at seam $seam, a step above the music's"
    near "$quietest" "$level" 1 || fail "loop: a gap at seam $seam, quieter than the music"
  done
  echo "loop: the file's largest step $file_step, its own seam $file_seam"
  before "$file_seam" "$file_step" || fail "loop: the loop file itself does not loop smoothly"
fi

# --- Each effect of a kept game, at the tick of its event -----------------------------------------
# Each effect is found by its own waveform, with the music playing under it, and must start soon
# after its tick, within the server's usual buffering (docs/performance.md, "Behind the comments");
# 75 ms is allowed, for a loaded machine, and the effects later than 50 ms are counted. The game holds an eat and a run's
# fanfare in one tick, which must both sound.
if hear_effects "$replay"; then
  names=(- cut eat "run ended")
  while read -r tick slot latency match level; do
    echo "tick $tick ${names[$slot]}: heard ${latency} ms after its tick" \
      "(match $match, level $level)"
    awk -v m="$match" -v l="$level" 'BEGIN { exit !(m >= 0.8 && l >= 0.7 && l <= 1.3) }' ||
      fail "tick $tick: the ${names[$slot]} sound was not heard"
    awk -v t="$latency" 'BEGIN { exit !(t >= -5 && t <= 75) }' ||
      fail "tick $tick: the ${names[$slot]} sound was not within 75 ms of its tick"
  done <"$work/found.txt"
  echo "effects later than 50 ms after their tick: $(awk '$3 > 50' "$work/found.txt" | wc -l)"
  for slot in 1 2 3; do
    awk -v s="$slot" '$2 == s { found = 1 } END { exit !found }' "$work/found.txt" ||
      fail "effects: the kept game has no ${names[$slot]} sound to listen for"
  done
fi

# --- --mute: nothing at all -----------------------------------------------------------------------
record mute
start_game --mute
sleep 1.5
end_game mute
stop_recording mute
# The whole time the game ran, up to the closing marker.
quiet_to=$(awk -v a="$(at "$shown")" 'BEGIN { print a + 1.5 }')
echo "with --mute: $("$probe" rms "$work/mute.wav" "$(at "$shown")" "$quiet_to") dBFS"
[ "$("$probe" last "$work/mute.wav" "$(at "$shown")" "$quiet_to" -90)" = none ] ||
  fail "--mute is not silent"

# --- The server dies during play: the game goes on and ends normally ------------------------------
start_game
sleep 1
stop_server
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the game died with the sound server"
end_game "server killed"
grep "beadsnake:" "$work/game.err"
lost=$(grep -c "sound server went away" "$work/game.err")
[ "$lost" = 1 ] || fail "server killed: said so $lost times instead of once"
[ "$(grep -c "WARNING" "$work/game.err")" = 1 ] || fail "server killed: other warnings too"

# --- No server and no sound card: silent, one warning, a normal exit -----------------------------
if compgen -G "/dev/snd/pcmC*p" >/dev/null; then
  echo "this machine has a sound card: the no-device case is left out"
else
  export XDG_RUNTIME_DIR="$work/empty"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  start_game
  sleep 1
  end_game "no device"
  warnings=$(grep -c "WARNING" "$work/game.err")
  grep "beadsnake:" "$work/game.err"
  [ "$warnings" = 1 ] || fail "no device: $warnings warnings instead of one"
  grep -q "no sound device; playing silently" "$work/game.err" || fail "no device: no warning"
fi

[ "$failures" = 0 ] && echo "all heard as expected"
exit $((failures > 0))
