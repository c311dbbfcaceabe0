#!/usr/bin/env bash
# Runs every benchmark and measuring program and prints one table of figures, goals and ratios.
#
#   bench/run_all.sh BUILD_DIR        (about five minutes; TICKS=N shortens the tick run,
#                                     FUZZ_SECONDS=N sets each fuzzer's time, default 30)
#
# The tick timer's run goes on in the background while the frame benchmark and the CPU
# measurement draw, so its lateness is the lateness seen while the game's drawing code is busy.
# Every piece keeps its own JSON; the summary goes to BUILD_DIR/bench-results/summary.json.
set -uo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=$build/bench-results
mkdir -p "$out"
ticks=${TICKS:-6000}
bin=$build/bench

section() { printf '\n== %s ==\n' "$1"; }

# The frame benchmark opens a window: on a machine without a display it gets a virtual one.
with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 800x600x24" "$@"
    fi
}

rm -f "$out"/*.json

if [ -x "$bin/world_tick_bench" ]; then
    section "world tick"
    "$bin/world_tick_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/world_tick.json" --benchmark_out_format=json
else
    echo "world_tick_bench is not built: skipped"
fi

tick_pid=""
if [ -x "$bin/tick_drift" ]; then
    section "tick timer ($ticks ticks, in the background while the frames are drawn)"
    "$bin/tick_drift" --ticks "$ticks" --json "$out/tick_drift.json" >"$out/tick_drift.txt" 2>&1 &
    tick_pid=$!
else
    echo "tick_drift is not built: skipped"
fi

section "frame cost"
with_display "$bin/frame_bench" --rounds 9 --frames 10 --json "$out/frame.json"

section "CPU in play"
"$here/measure_cpu.sh" "$build" --seconds 20 --json "$out/cpu.json"

if [ -n "$tick_pid" ]; then
    wait "$tick_pid"
    section "tick timer"
    cat "$out/tick_drift.txt"
fi

section "world soak (4 million ticks, invariants checked every tick)"
if [ -x "$build/tests/world/world_soak" ]; then
    "$build/tests/world/world_soak" --seeds 200 --ticks 20000 | tail -n 3
else
    echo "world_soak is not built: skipped"
fi

# Robustness checks too long for CI: the world under Valgrind and the parsers of outside input
# under libFuzzer (clang), each for a bounded time. FUZZ_SECONDS sets the time per fuzzer.
fuzz_seconds=${FUZZ_SECONDS:-30}
robust() {  # NAME COMMAND...: runs it, keeps its output, notes pass or fail
    local name=$1
    shift
    section "$name"
    if "$@" >"$out/$name.txt" 2>&1; then
        echo "passed" | tee "$out/$name.status"
    else
        echo "FAILED (output in $out/$name.txt)" | tee "$out/$name.status"
    fi
    tail -n 3 "$out/$name.txt"
}
robust valgrind_world "$here/valgrind_world.sh" "$build"
robust fuzz_high_score bash -c "cd '$out' && '$here/fuzz.sh' high_score $fuzz_seconds"
robust fuzz_png bash -c "cd '$out' && '$here/fuzz.sh' png $fuzz_seconds"
robust fuzz_replay bash -c "cd '$out' && '$here/fuzz.sh' replay $fuzz_seconds"
robust fuzz_font_face bash -c "cd '$out' && '$here/fuzz.sh' font_face $fuzz_seconds"

section "start-up"
"$here/measure_startup.sh" "$build" --runs 5 --json "$out/startup.json"

# The sound's latency through a private PulseAudio server: from the tick of each effect's event to
# its sound, over a kept game watched in a window.
section "sound latency"
with_display "$here/measure_sound_latency.sh" "$build" --json "$out/sound_latency.json"

# ---- Summary ----------------------------------------------------------------------------------

# Reads one number from a piece's JSON; empty when the piece or the figure is missing.
get() {
    [ -s "$out/$1" ] || return 0
    jq -r "$2 // empty" "$out/$1" 2>/dev/null
}

world_us=$(get world_tick.json '[.benchmarks[] | select(.name == "BM_WorldTick/1000/manual_time_median")][0]
    | if .time_unit == "ns" then .real_time / 1000 elif .time_unit == "ms" then .real_time * 1000
      else .real_time end')
drift=$(get tick_drift.json '.fitted_drift_ppm | fabs')
late_p99=$(get tick_drift.json '.lateness_us.p99 / 1000')
woken_p99=$(get tick_drift.json '.woken_lateness_us.p99 / 1000')
real_time=$(get tick_drift.json 'if .real_time == null then null elif .real_time then "real-time" else "normal priority" end')
floor_ms=$(get frame.json '.variants.floor.median_ms')
typical_ms=$(get frame.json '.variants.typical.median_ms')
heavy_ms=$(get frame.json '.variants.heavy.median_ms')
typical_x=$(get frame.json '.variants.typical.ratio_to_floor')
heavy_x=$(get frame.json '.variants.heavy.ratio_to_floor')
hud_x=$(get frame.json '.variants.hud_text.ratio_to_floor')
game_cpu=$(get cpu.json '.game_cpu_percent')
floor_cpu=$(get cpu.json '.floor_cpu_percent')
cpu_x=$(get cpu.json '.ratio')
in_play=$(get cpu.json '.in_play_at_end')
first_s=$(get startup.json '.game.first_frame_median_s')
floor_first_s=$(get startup.json '.floor.first_frame_median_s')
rss_mb=$(get startup.json '.game.peak_rss_median_mb')
floor_rss_mb=$(get startup.json '.floor.peak_rss_median_mb')
muted_rss_mb=$(get startup.json '.game_muted.peak_rss_median_mb')
sound_median=$(get sound_latency.json '.median_ms')
sound_p99=$(get sound_latency.json '.p99_ms')
sound_heard=$(get sound_latency.json '"\(.heard) of \(.effects)"')

rows=()
# row NAME VALUE UNIT GOAL ("-" for none) NOTE: the ratio is value / goal, so below 1 meets it.
row() {
    rows+=("$(jq -cn --arg name "$1" --arg value "$2" --arg unit "$3" --arg goal "$4" \
        --arg note "$5" '{
            figure: $name, unit: $unit, note: $note,
            value: (if $value == "" then null else ($value | tonumber) end),
            goal: (if $goal == "-" then null else ($goal | tonumber) end)
        } | .ratio_to_goal = (if .value != null and .goal != null and .goal != 0
                              then .value / .goal else null end)
          | .status = (if .goal == 0 and .value != null
                       then (if .value == 0 then "meets" else "MISSES" end)
                       elif .ratio_to_goal == null then (if .goal == null then "info" else "n/a" end)
                       elif .ratio_to_goal <= 1 then "meets" else "MISSES" end)')")
}
row "tick drift (fitted, |ppm|)" "$drift" "ppm" 20 "$ticks ticks"
row "tick lateness p99 while drawing" "$late_p99" "ms" 1 \
    "beside frame_bench, then the game; tick thread ${real_time:-?}"
row "waiting thread woken, p99" "$woken_p99" "ms" - "an ordinary thread waiting on the counter"
row "world tick, 1000 blocks (median)" "$world_us" "us" 118 "world_tick_bench"
row "floor frame (median)" "$floor_ms" "ms" - "clear + background at 0.45"
row "typical frame / floor" "$typical_x" "x" 1.5 "median of per-round ratios"
row "heavy frame / floor" "$heavy_x" "x" 3 "median of per-round ratios"
row "heavy frame (median)" "$heavy_ms" "ms" 11.76 "one tick"
row "typical frame (median)" "$typical_ms" "ms" - ""
row "HUD text frame / floor" "$hud_x" "x" - "floor + HUD text only"
row "game CPU in play" "$game_cpu" "%" - "in play at the end: ${in_play:-?}"
row "floor program CPU" "$floor_cpu" "%" - "same 20 s"
row "CPU in play / floor" "$cpu_x" "x" 1.2 ""
row "first frame (median of 5)" "$first_s" "s" 0.33 \
    "floor program: $(printf '%.3f' "${floor_first_s:-0}") s"
row "peak RSS (median of 5)" "$rss_mb" "MB" 100 \
    "floor program: $(printf '%.1f' "${floor_rss_mb:-0}") MB"
row "peak RSS with --mute (median of 5)" "$muted_rss_mb" "MB" - "no sound device opened"
row "effect sound after its tick (median)" "$sound_median" "ms" 50 \
    "through PulseAudio; effects heard: ${sound_heard:-?}"
row "effect sound after its tick (p99)" "$sound_p99" "ms" 50 "bite.replay"

# A check's row: 0 when it passed, 1 when it failed; the goal 0 makes a failure show as missed.
check_row() {
    local status
    status=$(cat "$out/$1.status" 2>/dev/null || echo "")
    row "$2" "$(case "$status" in passed) echo 0 ;; "") echo "" ;; *) echo 1 ;; esac)" \
        "failures" 0 "$3"
}
check_row valgrind_world "world tests under Valgrind" "leak-check=full, errors fail"
check_row fuzz_high_score "libFuzzer: high score reader" "${fuzz_seconds} s, ASan + UBSan"
check_row fuzz_png "libFuzzer: PNG + alpha loader" "${fuzz_seconds} s, ASan + UBSan"
check_row fuzz_replay "libFuzzer: replay reader" "${fuzz_seconds} s, ASan + UBSan"
check_row fuzz_font_face "libFuzzer: font loader" "${fuzz_seconds} s, ASan + UBSan"

summary=$(printf '%s\n' "${rows[@]}" | jq -s --arg date "$(date -u +%FT%TZ)" \
    --arg host "$(nproc) cores, $(uname -r)" --arg load "$(cut -d' ' -f1-3 /proc/loadavg)" \
    '{date: $date, machine: $host, load_average_at_end: $load, figures: .}')
echo "$summary" >"$out/summary.json"

section "summary"
echo "$summary" | jq -r '
    def num: if . == null then "n/a" elif (. | fabs) >= 100 then (. * 10 | round / 10 | tostring)
             else (. * 1000 | round / 1000 | tostring) end;
    ["figure", "value", "unit", "goal", "value/goal", "status", "note"],
    (.figures[] | [.figure, (.value | num), .unit, (if .goal == null then "-" else (.goal | num) end),
                   (if .ratio_to_goal == null then "-" else (.ratio_to_goal | num) end), .status,
                   .note])
    | @tsv' | column -t -s $'\t'
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); results in $out"
