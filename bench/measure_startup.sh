#!/usr/bin/env bash
# Start-up time to the first presented frame, and peak resident memory, of the game; median of runs.
#
#   bench/measure_startup.sh BUILD_DIR [--runs N] [--json FILE]
#
# Measured from outside, with nothing in the game changed: each run starts the game windowed from
# an empty temporary folder under /usr/bin/time -v on a private 800 x 600 x 24 virtual screen whose
# root is black. A poller already connected to that screen reads the middle of it through Xlib
# every few milliseconds; the first frame the game presents is the first time it is not black (the
# window itself starts black: the game clears it before showing anything). The time counts from
# just before the game's process is created. Then Enter starts play, the snake circles for two
# seconds, SIGTERM ends the game as its close button does, and /usr/bin/time reports the peak RSS.
# The plain floor program (bench/plain_floor.cpp: Allegro alone, window, background picture) is
# measured the same way in alternate runs, for a yardstick taken in the same conditions.
set -euo pipefail

# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"
bench_args runs 5 "$@"
runs=$bench_value
bench_need Xvfb xdotool /usr/bin/time /usr/bin/python3

tmp=$(mktemp -d /tmp/beadsnake-startup.XXXXXX)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -br 3>"$tmp/display" >/dev/null \
    2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
    [ -s "$tmp/display" ] && break
    sleep 0.05
done
[ -s "$tmp/display" ] || { echo "measure_startup: Xvfb did not start" >&2; exit 1; }

DISPLAY=:$(cat "$tmp/display") GAME="$game" FLOOR="$floor" RUNS="$runs" TMPDIR_RUNS="$tmp" JSON="$json" \
    /usr/bin/python3 - <<'PYTHON'
import ctypes
import json
import os
import signal
import statistics
import subprocess
import time

x11 = ctypes.CDLL("libX11.so.6")


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2
display = x11.XOpenDisplay(None)
if not display:
    raise SystemExit("measure_startup: cannot open " + os.environ["DISPLAY"])
root = x11.XDefaultRootWindow(display)


def screen_lit():
    """True when any pixel of the middle 400 x 200 of the screen is not black."""
    image = x11.XGetImage(display, root, 200, 200, 400, 200, ALL_PLANES, Z_PIXMAP)
    if not image:
        return False
    size = image.contents.bytes_per_line * image.contents.height
    pixels = ctypes.string_at(image.contents.data, size)
    x11.XFree(image.contents.data)
    x11.XFree(image)
    return pixels.count(0) != size


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


game = os.environ["GAME"]
floor = os.environ["FLOOR"]
runs = int(os.environ["RUNS"])
tmp = os.environ["TMPDIR_RUNS"]
env = dict(os.environ, ALSOFT_DRIVERS="null")


def measure(name, command, play, run):
    work = os.path.join(tmp, f"{name}{run}")
    os.mkdir(work)
    time_file = os.path.join(tmp, f"{name}{run}.time")
    if screen_lit():
        raise SystemExit("measure_startup: the screen is not black before the start")
    start = time.monotonic()
    timer = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_file, *command], cwd=work,
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first_frame = None
    last_black = 0.0
    while time.monotonic() - start < 30 and timer.poll() is None:
        lit = screen_lit()
        now = time.monotonic() - start
        if lit:
            first_frame = now
            break
        last_black = now
        time.sleep(0.002)
    if first_frame is not None:
        time.sleep(0.3)
        if play:
            # Play for a while so that the peak memory covers the game, not only its start screen.
            xdotool("mousemove", "400", "300")
            time.sleep(0.3)
            xdotool("keydown", "Left", "keydown", "Return", "sleep", "0.1", "keyup", "Return")
            time.sleep(2.0)
            xdotool("keyup", "Left")
    for pid in children(timer.pid):
        os.kill(pid, signal.SIGTERM)
    try:
        timer.wait(timeout=20)
    except subprocess.TimeoutExpired:
        for pid in children(timer.pid):
            os.kill(pid, signal.SIGKILL)
        timer.wait()
    peak_kb = None
    with open(time_file) as f:
        for line in f:
            if "Maximum resident set size" in line:
                peak_kb = int(line.rsplit(":", 1)[1])
    result = {"run": run, "first_frame_s": first_frame, "last_black_s": last_black,
              "peak_rss_mb": peak_kb / 1024 if peak_kb else None}
    frame_text = f"{first_frame:.3f} s" if first_frame is not None else "none"
    rss_text = f"{result['peak_rss_mb']:.1f} MB" if peak_kb else "unknown"
    print(f"{name} run {run}: first frame {frame_text} (last black poll {last_black:.3f} s), "
          f"peak RSS {rss_text}", flush=True)
    # The X server forgets the closed window before the next run looks for black.
    time.sleep(0.5)
    return result


# The game once more without sound: the sound library's share of the memory, apart from the game's.
programs = {"game": ([game, "--windowed"], True), "floor": ([floor, "--seconds", "60"], False),
            "game_muted": ([game, "--windowed", "--mute"], True)}
results = {name: [] for name in programs}
for run in range(1, runs + 1):
    order = list(programs)[run % len(programs):] + list(programs)[:run % len(programs)]
    for name in order:
        command, play = programs[name]
        results[name].append(measure(name, command, play, run))


def summarise(rows):
    frames = [r["first_frame_s"] for r in rows if r["first_frame_s"] is not None]
    peaks = [r["peak_rss_mb"] for r in rows if r["peak_rss_mb"] is not None]
    return {
        "runs": rows,
        "first_frame_median_s": statistics.median(frames) if frames else None,
        "first_frame_min_s": min(frames) if frames else None,
        "first_frame_max_s": max(frames) if frames else None,
        "peak_rss_median_mb": statistics.median(peaks) if peaks else None,
        "peak_rss_max_mb": max(peaks) if peaks else None,
        "complete": len(frames) == len(rows) and len(peaks) == len(rows),
    }


summary = {name: summarise(rows) for name, rows in results.items()}
g, f, m = summary["game"], summary["floor"], summary["game_muted"]


def ratio(key):
    return g[key] / f[key] if g[key] and f[key] else None


summary["first_frame_ratio"] = ratio("first_frame_median_s")
summary["peak_rss_ratio"] = ratio("peak_rss_median_mb")
print(f"{'median of ' + str(runs) + ' runs':28} {'game':>9} {'floor':>9} {'ratio':>9} {'muted':>9}")
for label, key, r in (("first frame (s)", "first_frame_median_s", "first_frame_ratio"),
                      ("peak RSS (MB)", "peak_rss_median_mb", "peak_rss_ratio")):
    if g[key] and f[key]:
        muted = f"{m[key]:9.3f}" if m[key] else f"{'-':>9}"
        print(f"{label:28} {g[key]:9.3f} {f[key]:9.3f} {summary[r]:9.3f} {muted}")
if os.environ["JSON"]:
    with open(os.environ["JSON"], "w") as out:
        json.dump(summary, out, indent=2)
        out.write("\n")
if not (g["complete"] and f["complete"] and m["complete"]):
    raise SystemExit("measure_startup: some runs showed no frame or no memory figure")
PYTHON
