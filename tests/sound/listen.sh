#!/usr/bin/env bash
# Plays the real game into a private sound server and listens to what reaches it: the music at its
# level, M silencing and restoring it, the music's loop seam, each effect of a kept game at the tick of its event, --mute,
# the server dying during play, and no server at all.
#   listen.sh GAME DATA_DIR WAV_PROBE EFFECT_TICKS REPLAY
# Exit 77 (skipped) only when no sound server can be started on this machine.
set -uo pipefail
game=$1
data=$2
probe=$3
effect_ticks=$4
replay=$5
work=$(mktemp -d)
server_pid=""
keeper_pid=""
rec_pid=""
game_pid=""
stop_all() {
  for pid in "$game_pid" "$rec_pid" "$keeper_pid" "$server_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  [ -n "${KEEP_SOUND_TEST:-}" ] && echo "kept in $work" || rm -rf "$work"
}
trap stop_all EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now() { date +%s.%N; }
# Seconds, to three places, from the first time to the second.
since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# True when |a - b| <= tolerance.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && -d <= t) }'; }
before() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

if ! command -v pulseaudio >/dev/null || ! command -v parec >/dev/null; then
  echo "SKIP: pulseaudio or parec is not installed (make deps installs them)"
  exit 77
fi

start_server() {
  export XDG_RUNTIME_DIR="$work/run$1"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local extra=()
  # As root the server refuses to run without being told it is a per-user one.
  [ "$(id -u)" = 0 ] && extra=(--system=false --disallow-exit)
  if ! pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disable-shm=yes \
      --load="module-null-sink sink_name=cap" --load=module-native-protocol-unix \
      "${extra[@]}" 2>"$work/server$1.err"; then
    return 1
  fi
  for _ in $(seq 50); do
    server_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null)
    if [ -n "$server_pid" ] && pactl info >/dev/null 2>&1; then
      # A stream of silence keeps the sink running, so that the recording runs in real time
      # from its first sound on, through every quiet stretch.
      pacat -p -d cap --raw --latency-msec=10 </dev/zero &
      keeper_pid=$!
      return 0
    fi
    sleep 0.1
  done
  return 1
}

stop_server() {
  kill "$keeper_pid" 2>/dev/null
  wait "$keeper_pid" 2>/dev/null
  keeper_pid=""
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  server_pid=""
}

# The monitor delivers nothing until something plays, so a marker tone played through the server
# at the start and again at the end ties the test's clock to the recording's (and shows that the
# recording ran in real time between them). paplay starts a tone this short only as it drains, so
# the tone ends as paplay returns.
play_marker() {
  paplay --latency-msec=10 -d cap "$work/marker.wav"
  awk -v t="$(now)" 'BEGIN { printf "%.3f", t - 0.05 }'
}

record() {
  parec -d cap.monitor --latency-msec=10 --file-format=wav "$work/$1.wav" &
  rec_pid=$!
  sleep 0.3
  mark=$(play_marker)
}

stop_recording() {
  sleep 0.3
  local mark2 mark2_rec
  mark2=$(play_marker)
  sleep 0.3
  kill "$rec_pid" 2>/dev/null
  wait "$rec_pid" 2>/dev/null
  rec_pid=""
  # To the sample: the effects are timed against it.
  mark_rec=$("$probe" start "$work/$1.wav" 0)
  mark2_rec=$("$probe" last "$work/$1.wav" 0 1e9 -20)
  if [ "$mark_rec" = none ] || [ "$mark2_rec" = none ]; then
    fail "$1: the marker tones were not recorded"
    mark_rec=0
    return
  fi
  mark2_rec=$(awk -v t="$mark2_rec" 'BEGIN { printf "%.3f", t - 0.05 }')
  echo "$1: markers $(since "$mark" "$mark2") s apart, $(since "$mark_rec" "$mark2_rec") s in the recording"
  near "$(since "$mark" "$mark2")" "$(since "$mark_rec" "$mark2_rec")" 0.1 ||
    fail "$1: the recording did not keep time with the clock"
}

# A moment of the test's clock as a time in the recording.
at() { awk -v t="$1" -v m="$mark" -v r="$mark_rec" 'BEGIN { printf "%.3f", t - m + r }'; }

start_game() {
  (cd "$work/home" && exec "$game" --windowed --data-dir "${game_data:-$data}" "$@" \
    2>"$work/game.err") &
  game_pid=$!
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --pid "$game_pid" --name Beadsnake 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.05
  done
  shown=$(now)
  [ -n "$window" ] || { fail "no window"; cat "$work/game.err"; }
}

press() {
  xdotool mousemove --window "$window" 100 100 2>/dev/null
  pressed=$(now)
  xdotool keydown --window "$window" "$1"
  sleep 0.1
  xdotool keyup --window "$window" "$1"
}

# SIGTERM ends the game the way Escape does; it must be gone within 5 s, with status 0.
end_game() {
  kill -TERM "$game_pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$game_pid" 2>/dev/null; then
    fail "$1: the game did not exit within 5 s of SIGTERM"
    kill -KILL "$game_pid"
  fi
  wait "$game_pid"
  status=$?
  game_pid=""
  [ "$status" = 0 ] || fail "$1: the game exited with $status"
}

game_log() { cat "$work/home"/*.log "$work/home"/.local/state/*/*.log 2>/dev/null || true; }

mkdir -p "$work/home"
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
unset PULSE_SERVER ALSOFT_DRIVERS
"$probe" tone "$work/marker.wav" || { echo "FAIL: no marker tone"; exit 1; }
if ! start_server 1; then
  echo "SKIP: a private pulseaudio server could not start here:"
  cat "$work/server1.err"
  exit 77
fi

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
  # frame and the server's buffering: 70-160 ms seen here, 300 ms allowed on a loaded machine.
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
# own. Three passes, two seams, are heard.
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
  from=$(awk -v o="$onset" 'BEGIN { print o + 0.1 }')
  to=$(awk -v o="$onset" 'BEGIN { print o + 2.9 }')
  # At the music's volume; 3 steps of 16-bit rounding allowed, the file's and the recording's.
  step_limit=$(awk -v s="$file_step" 'BEGIN { printf "%.5f", s * 50 / 255 + 3 / 32768 }')
  step=$("$probe" steps "$work/loop.wav" "$from" "$to")
  level=$(awk -v f="$("$probe" rms-ogg "$work/loop_data/Velmarine.ogg" 0 1)" \
    'BEGIN { printf "%.2f", f + 20 * log(50 / 255) / log(10) }')
  quietest=$("$probe" quietest "$work/loop.wav" "$from" "$to")
  echo "loop: the file's largest step $file_step, its seam $file_seam; heard across two seams:" \
    "largest step $step (at most $step_limit), quietest 10 ms $quietest dBFS (music $level dBFS)"
  before "$file_seam" "$file_step" || fail "loop: the loop file itself does not loop smoothly"
  before "$step" "$step_limit" || fail "loop: a click, a step larger than the music's own"
  near "$quietest" "$level" 1 || fail "loop: a gap, a stretch quieter than the music"
fi

# --- Each effect of a kept game, at the tick of its event -----------------------------------------
# The game logs when its first world tick was due on the wall clock; the clock's deadlines are
# absolute, so every tick's time follows from it, and the kept game says which tick plays what.
# Each effect is found by its own waveform, with the music playing under it, and must start within
# 50 ms of its tick. The game holds an eat and a run's fanfare in one tick, which must both sound.
"$effect_ticks" "$replay" >"$work/effect_ticks.txt" || fail "the kept game does not replay"
game_seconds=$(awk 'END { print $3 + 0.8 }' "$work/effect_ticks.txt")
record effects
start_game --replay "$replay"
sleep 0.5
press Return
sleep "$game_seconds"
end_game effects
stop_recording effects
due=$(game_log | sed -n 's/^play began on tick [0-9]* of the clock, due at \([0-9.]*\) on the wall clock$/\1/p')
if [ -z "$due" ]; then
  fail "effects: the game did not log when play began"
else
  while read -r tick slot after; do
    echo "$(at "$(awk -v d="$due" -v a="$after" 'BEGIN { printf "%.6f", d + a }')") $slot $tick"
  done <"$work/effect_ticks.txt" >"$work/effect_times.txt"
  "$probe" effects "$work/effects.wav" "$data" "$work/effect_times.txt" >"$work/found.txt" ||
    fail "effects: the recording could not be searched"
  names=(- cut eat "run ended")
  while read -r tick slot latency match level; do
    echo "tick $tick ${names[$slot]}: heard ${latency} ms after its tick (match $match, level $level)"
    awk -v m="$match" -v l="$level" 'BEGIN { exit !(m >= 0.5 && l >= 0.7 && l <= 1.3) }' ||
      fail "tick $tick: the ${names[$slot]} sound was not heard"
    awk -v t="$latency" 'BEGIN { exit !(t >= -5 && t <= 50) }' ||
      fail "tick $tick: the ${names[$slot]} sound was not within 50 ms of its tick"
  done <"$work/found.txt"
  for slot in 1 2 3; do
    awk -v s="$slot" '$2 == s { found = 1 } END { exit !found }' "$work/found.txt" ||
      fail "effects: the kept game has no ${names[$slot]} sound to listen for"
  done
fi
game_log | grep -q "a stall of" && echo "effects: the game stalled (loaded machine?)"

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
