#!/usr/bin/env bash
# Time from the tick of each sound effect's event to its sound reaching a sound server: median and
# p99 over a kept game.
#
#   bench/measure_sound_latency.sh BUILD_DIR [--replay FILE] [--json FILE]
#
# The game watches a kept game (by default bite.replay: 22 effects in 29 s, among them a cut two
# ticks after another and three eats whose run pays in the same tick) in a window on the display
# already there, playing into the null sink of a private PulseAudio server of this script's own.
# The sink's monitor is recorded, and each effect is placed in the recording by its own waveform,
# the way the listening test does it (tests/sound). With about twenty effects, p99 is the largest.
set -uo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"
bench_args replay "$(dirname "$0")/../tests/replays/bite.replay" "$@"
replay=$(realpath "$bench_value")
bench_need pulseaudio parec pacat paplay xdotool jq
# shellcheck disable=SC2034  # used by sound_lib.sh
data=$build/data
probe=$build/tests/sound/wav_probe
# shellcheck disable=SC2034  # used by sound_lib.sh
effect_ticks=$build/tests/sound/effect_ticks
for exe in "$probe" "$effect_ticks"; do
    [ -x "$exe" ] || { echo "$bench_name: $exe is not built" >&2; exit 1; }
done

# shellcheck source=tests/sound/sound_lib.sh
source "$(dirname "$0")/../tests/sound/sound_lib.sh"
mkdir -p "$work/home"
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
unset PULSE_SERVER ALSOFT_DRIVERS
"$probe" tone "$work/marker.wav" || exit 1
start_server 1 || { echo "$bench_name: a private sound server could not start" >&2; exit 1; }
hear_effects "$replay" || exit 1
[ "$failures" = 0 ] || exit 1

# Heard: matching the effect's waveform at about its own level (as the listening test requires).
heard=$(awk '$4 >= 0.8 && $5 >= 0.7 && $5 <= 1.3' "$work/found.txt" | wc -l)
total=$(wc -l <"$work/found.txt")
read -r median p99 largest < <(awk '{ print $3 }' "$work/found.txt" | sort -g | awk '
    { v[NR] = $1 }
    END {
        if (NR == 0) { print "null null null"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        r = int(0.99 * NR); if (r < 0.99 * NR) r++   # nearest rank
        print m, v[r], v[NR]
    }')
echo "effects heard: $heard of $total"
echo "tick to sound: median $median ms, p99 $p99 ms, largest $largest ms"
if [ -n "$json" ]; then
    jq -n --arg replay "$(basename "$replay")" --argjson heard "$heard" --argjson total "$total" \
        --argjson median "$median" --argjson p99 "$p99" --argjson largest "$largest" \
        --slurpfile found <(awk '{ printf "{\"tick\":%s,\"slot\":%s,\"latency_ms\":%s,\"match\":%s,\"level\":%s}\n", $1, $2, $3, $4, $5 }' "$work/found.txt") \
        '{replay: $replay, effects: $total, heard: $heard, median_ms: $median, p99_ms: $p99,
          largest_ms: $largest, each: $found}' >"$json"
fi
[ "$heard" = "$total" ]
