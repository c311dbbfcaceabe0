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

# Full screen is measured on a virtual screen of its own at 1920 x 1080.
at_1080p() { xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; }

# The plain floor's frame time just before and just after the game's frames: their mean is the
# yardstick for the frame ratios. PREFIX COMMAND...
plain_frames() {
    local name=$1
    shift
    "$@" "$bin/plain_floor" --time-frames 300 "${floor_args[@]}" | tee -a "$out/$name.txt"
}
frame_costs() {  # NAME (frame, frame_1080) RUNNER [--fullscreen]
    local name=$1 runner=$2
    shift 2
    floor_args=("$@")
    rm -f "$out/plain_$name.txt"
    plain_frames "plain_$name" "$runner"
    "$runner" "$bin/frame_bench" --rounds 9 --frames 10 --json "$out/$name.json" "$@"
    plain_frames "plain_$name" "$runner"
}
if [ -x "$bin/plain_floor" ]; then
    section "frame cost, window"
    frame_costs frame with_display
    section "frame cost, full screen at 1920 x 1080"
    frame_costs frame_1080 at_1080p --fullscreen

    section "CPU in play and on the still screens, window"
    "$here/measure_cpu.sh" "$build" --seconds 20 --json "$out/cpu.json"
    section "CPU in play and on the still screens, full screen at 1920 x 1080"
    "$here/measure_cpu.sh" "$build" --seconds 20 --size 1920x1080 --json "$out/cpu_1080.json"
else
    echo "plain_floor is not built (make bench builds it): frames and CPU skipped"
fi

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
robust fuzz_settings bash -c "cd '$out' && '$here/fuzz.sh' settings $fuzz_seconds"
robust reproducible_deb "$here/../packaging/check_reproducible.sh" "$build/deb-repro"

section "start-up"
"$here/measure_startup.sh" "$build" --runs 5 --json "$out/startup.json"

# The sound's latency through a private PulseAudio server: from the tick of each effect's event to
# its sound, over a kept game watched in a window.
section "video export"
with_display "$here/measure_export.sh" "$build" --json "$out/export.json"

section "sound latency"
with_display "$here/measure_sound_latency.sh" "$build" --json "$out/sound_latency.json"

# Ending and starting the game while the sound server stalls, and the music's return on a new one.
section "sound server trouble"
with_display "$here/measure_sound_server.sh" "$build" --cycles "${SOUND_CYCLES:-40}" |
    tee "$out/sound_server.txt"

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
# The mean of the plain floor's median frame times before and after the game's frames.
plain_ms() {
    [ -s "$out/$1" ] || return 0
    sed -n 's/^.* median \([0-9.]*\) ms.*$/\1/p' "$out/$1" |
        awk '{ s += $1; n++ } END { if (n) printf "%.3f", s / n }'
}
over() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
minus() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }

plain_window_ms=$(plain_ms plain_frame.txt)
plain_1080_ms=$(plain_ms plain_frame_1080.txt)
typical_ms=$(get frame.json '.variants.typical.median_ms')
heavy_ms=$(get frame.json '.variants.heavy.median_ms')
heavy_1080_ms=$(get frame_1080.json '.variants.heavy.median_ms')
typical_x=$(over "$typical_ms" "$plain_window_ms")
heavy_x=$(over "$heavy_ms" "$plain_window_ms")
heavy_1080_x=$(over "$heavy_1080_ms" "$plain_1080_ms")
hud_x=$(get frame.json '.variants.hud_text.ratio_to_floor')
cpu_x=$(get cpu.json '.ratio')
cpu_1080_x=$(get cpu_1080.json '.ratio')
cpu_note() {  # FILE: both figures and frames a second, for the note column
    [ -s "$out/$1" ] || return 0
    jq -r '"game \(.game_cpu_percent) % (\(.game_fps // "?") frames/s over its run), floor \(.floor_cpu_percent) % at \(.floor_fps // "?") frames/s; in play at the end: \(.in_play_at_end)"' "$out/$1"
}
first_s=$(get startup.json '.game.first_frame_median_s')
floor_first_s=$(get startup.json '.floor.first_frame_median_s')
first_x=$(get startup.json '.first_frame_ratio')
rss_mb=$(get startup.json '.game.peak_rss_median_mb')
floor_rss_mb=$(get startup.json '.floor.peak_rss_median_mb')
muted_rss_mb=$(get startup.json '.game_muted.peak_rss_median_mb')
muted_over_mb=$(minus "$muted_rss_mb" "$floor_rss_mb")
export_wall=$(get export.json '.wall_per_video_s')
export_note=$(get export.json '"\(.replay): \(.video_s) s of video in \(.wall_s) s (\(.speed_x | . * 100 | round / 100) x real time), CPU \(.cpu_per_video_s | . * 100 | round / 100) s a second of video; load \(.load_average)"')
export_rss=$(get export.json '.peak_rss_mb')
export_rss_note=$(get export.json '"\(.short_replay) (\(.short_video_s) s): \(.short_peak_rss_mb | round) MB; same bytes from two exports: \(.same_bytes_twice)"')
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
row "plain floor frame, window" "$plain_window_ms" "ms" - "plain Allegro: clear, background at 0.45, flip"
row "typical frame / plain floor, window" "$typical_x" "x" 1.5 "typical $typical_ms ms"
row "heavy frame / plain floor, window" "$heavy_x" "x" 3 "heavy $heavy_ms ms"
row "heavy frame, window" "$heavy_ms" "ms" 11.76 "one tick"
row "plain floor frame, 1920 x 1080" "$plain_1080_ms" "ms" - "the picture scaled into the letterboxed canvas"
row "heavy frame / plain floor, 1920 x 1080" "$heavy_1080_x" "x" 3 ""
row "heavy frame, 1920 x 1080" "$heavy_1080_ms" "ms" 11.76 "one tick"
row "HUD text frame / kit floor" "$hud_x" "x" - "floor + HUD text only"
row "CPU in play / plain floor, window" "$cpu_x" "x" 1.2 "$(cpu_note cpu.json)"
row "CPU in play / plain floor, 1920 x 1080" "$cpu_1080_x" "x" 1.2 "$(cpu_note cpu_1080.json)"
# The still screens, measured in the same runs after play.
still_rows() {  # FILE WHERE
    local screen label cpu note
    for screen in start pause game_over paused_minimised; do
        case $screen in
            game_over) label="game-over screen" ;;
            paused_minimised) label="pause screen, minimised" ;;
            *) label="$screen screen" ;;
        esac
        cpu=$(get "$1" ".still.$screen.cpu_percent")
        note=$(get "$1" "\"main thread \(.still.$screen.main_thread_cpu_percent) %, \(.still.$screen.wakeups_per_second) wake-ups/s; shown: \(.still.$screen.shown)\"")
        row "CPU on the $label, $2" "$cpu" "%" 2 "$note"
    done
    row "main-thread wake-ups on a still screen (most), $2" \
        "$(get "$1" '[.still[] | .wakeups_per_second] | max')" "/s" 90 \
        "in play: $(get "$1" '.game_wakeups_per_second') /s"
}
still_rows cpu.json "window"
still_rows cpu_1080.json "1920 x 1080"
row "first frame / plain floor (median of 5)" "$first_x" "x" 1.1 \
    "game $(printf '%.3f' "${first_s:-0}") s, plain floor $(printf '%.3f' "${floor_first_s:-0}") s"
row "peak RSS (median of 5)" "$rss_mb" "MB" - \
    "plain floor: $(printf '%.1f' "${floor_rss_mb:-0}") MB; sound on OpenAL's null output"
row "peak RSS with --mute above the plain floor" "$muted_over_mb" "MB" 8 \
    "muted $(printf '%.1f' "${muted_rss_mb:-0}") MB"
row "video export: wall time / video length" "$export_wall" "x" 0.5 "$export_note"
row "video export: peak RSS, longest kept game" "$export_rss" "MB" - "$export_rss_note"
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
check_row fuzz_settings "libFuzzer: settings reader" "${fuzz_seconds} s, ASan + UBSan"
check_row reproducible_deb "Debian package built twice: same bytes" "packaging/check_reproducible.sh"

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
