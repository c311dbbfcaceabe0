#!/usr/bin/env bash
# Video export: speed against real time and peak memory, for the longest and the shortest kept
# game, and whether two exports of one game give the same bytes.
#
#   bench/measure_export.sh BUILD_DIR [--json FILE]
#
# Each export runs under /usr/bin/time on the current display (run_all.sh gives it a virtual one);
# the speed is the video's length over the export's wall time (goal: at least 2, so the figure
# reported against the goal is wall time / video length, at most 0.5). The CPU time per second of
# video is reported beside it: on a machine shared with other work the wall time says more about
# the load than about the export.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [--json FILE]" >&2; exit 2; }
build=$(cd "$1" && pwd)
json=""
[ "${2:-}" = --json ] && json=${3:?}
here=$(cd "$(dirname "$0")" && pwd)
replays=$here/../tests/replays
game=$build/beadsnake
for tool in /usr/bin/time ffprobe; do
    command -v "$tool" >/dev/null || { echo "measure_export: $tool is missing" >&2; exit 1; }
done
[ -x "$game" ] || { echo "measure_export: $game is not built" >&2; exit 1; }

tmp=$(mktemp -d /tmp/beadsnake-export.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# export NAME REPLAY: prints "wall_s cpu_s peak_rss_kb video_s"
run_export() {
    local out=$tmp/$1.webm
    (cd "$tmp" && /usr/bin/time -f '%e %U %S %M' -o "$tmp/$1.time" \
        "$game" --replay "$2" --export "$out" 2>"$tmp/$1.err") ||
        { cat "$tmp/$1.err" >&2; exit 1; }
    local wall user sys rss
    read -r wall user sys rss <"$tmp/$1.time"
    local video
    video=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
    echo "$wall $(echo "$user + $sys" | bc) $rss $video"
}

longest=$(for f in "$replays"/*.replay; do echo "$(sed -n 's/^ticks //p' "$f") $f"; done |
    sort -n | tail -n 1 | cut -d' ' -f2)
shortest=$(for f in "$replays"/*.replay; do echo "$(sed -n 's/^ticks //p' "$f") $f"; done |
    sort -n | head -n 1 | cut -d' ' -f2)

read -r wall cpu rss video <<<"$(run_export long "$longest")"
read -r swall scpu srss svideo <<<"$(run_export short "$shortest")"
cp "$tmp/short.webm" "$tmp/short1.webm"
run_export short "$shortest" >/dev/null
same=false
cmp -s "$tmp/short.webm" "$tmp/short1.webm" && same=true

result=$(jq -n --arg replay "$(basename "$longest")" --argjson wall "$wall" --argjson cpu "$cpu" \
    --argjson rss "$rss" --argjson video "$video" --arg short "$(basename "$shortest")" \
    --argjson swall "$swall" --argjson srss "$srss" --argjson svideo "$svideo" \
    --argjson same "$same" --arg load "$(cut -d' ' -f1-3 /proc/loadavg)" '{
        replay: $replay, video_s: $video, wall_s: $wall, cpu_s: $cpu,
        speed_x: ($video / $wall), wall_per_video_s: ($wall / $video),
        cpu_per_video_s: ($cpu / $video), peak_rss_mb: ($rss / 1024),
        short_replay: $short, short_video_s: $svideo, short_wall_s: $swall,
        short_peak_rss_mb: ($srss / 1024), same_bytes_twice: $same, load_average: $load}')
echo "$result"
[ -z "$json" ] || echo "$result" >"$json"
