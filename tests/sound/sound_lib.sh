# shellcheck shell=bash
# Sourced by the listening test and the sound latency measurement: a private sound server with a
# null sink, recordings of it tied to the wall clock, and the real game played into it. The caller
# sets game, data, probe and effect_ticks (the programs and the data folder) before sourcing.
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

# The tests' common start: a home of their own, no sound settings of the caller's, the marker tone,
# and server 1; exit 77 (skipped) when no server can run here.
begin_on_private_server() {
  if ! command -v pulseaudio >/dev/null || ! command -v parec >/dev/null; then
    echo "SKIP: pulseaudio or parec is not installed (make deps installs them)"
    exit 77
  fi
  mkdir -p "$work/home"
  export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
  unset PULSE_SERVER ALSOFT_DRIVERS PULSE_PROP
  "$probe" tone "$work/marker.wav" || { echo "FAIL: no marker tone"; exit 1; }
  if ! start_server 1; then
    echo "SKIP: a private pulseaudio server could not start here:"
    cat "$work/server1.err"
    exit 77
  fi
}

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
  mark2=$(play_marker)
  sleep 0.3
  kill "$rec_pid" 2>/dev/null
  wait "$rec_pid" 2>/dev/null
  rec_pid=""
  # Both to the sample: the effects are timed against them.
  mark_rec=$("$probe" start "$work/$1.wav" 0)
  mark2_rec=$("$probe" last "$work/$1.wav" 0 1e9 -20)
  [ "$mark2_rec" = none ] ||
    mark2_rec=$("$probe" start "$work/$1.wav" "$(awk -v t="$mark2_rec" 'BEGIN { print t - 0.1 }')")
  if [ "$mark_rec" = none ] || [ "$mark2_rec" = none ]; then
    fail "$1: the marker tones were not recorded"
    mark_rec=0
    mark2_rec=1
    mark2=$(awk -v m="$mark" 'BEGIN { printf "%.6f", m + 1 }')
    return
  fi
  echo "$1: markers $(since "$mark" "$mark2") s apart, $(since "$mark_rec" "$mark2_rec") s in the recording"
  near "$(since "$mark" "$mark2")" "$(since "$mark_rec" "$mark2_rec")" 0.1 ||
    fail "$1: the recording did not keep time with the clock"
}

# A moment of the test's clock as a time in the recording, placed between the two markers: the
# sink's clock and the test's drift apart by up to a millisecond a second.
at() {
  awk -v t="$1" -v m="$mark" -v r="$mark_rec" -v m2="$mark2" -v r2="$mark2_rec" \
    'BEGIN { printf "%.5f", r + (t - m) * (r2 - r) / (m2 - m) }'
}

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

# Watches a kept game through the server and finds each of its effects in the recording:
# $work/found.txt gets "TICK SLOT LATENCY_MS MATCH LEVEL" for each (wav_probe effects). The game
# logs when its first world tick was due on the wall clock; the clock's deadlines are absolute, so
# every tick's time follows from it, and the kept game says which tick plays what. False, after
# saying why, when the game or the recording gave nothing to search.
hear_effects() {
  local replay=$1 due
  if ! "$effect_ticks" "$replay" >"$work/effect_ticks.txt"; then
    fail "the kept game does not replay"
    return 1
  fi
  record effects
  start_game --replay "$replay"
  sleep 0.5
  press Return
  sleep "$(awk 'END { print $3 + 0.8 }' "$work/effect_ticks.txt")"
  end_game effects
  stop_recording effects
  game_log | grep -q "a stall of" && echo "effects: the game stalled (loaded machine?)"
  due=$(game_log |
    sed -n 's/^play began on tick [0-9]* of the clock, due at \([0-9.]*\) on the wall clock$/\1/p')
  [ -n "$due" ] || { fail "effects: the game did not log when play began"; return 1; }
  while read -r tick slot after; do
    echo "$(at "$(awk -v d="$due" -v a="$after" 'BEGIN { printf "%.6f", d + a }')") $slot $tick"
  done <"$work/effect_ticks.txt" >"$work/effect_times.txt"
  if ! "$probe" effects "$work/effects.wav" "$data" "$work/effect_times.txt" \
    >"$work/found.txt"; then
    fail "effects: the recording could not be searched"
    return 1
  fi
}
