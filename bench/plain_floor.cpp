// The yardstick for the game's CPU use, start-up and memory: the least a program can do to show
// the game's background on this machine, written with Allegro and the C++ library alone, so that
// it shares no code with what it measures.
//
//   plain_floor [--seconds N] [--data-dir DIR] [--fullscreen] [--time-frames N]
//
// 85 times a second, on absolute deadlines: clear, draw bg.png tinted to 0.45, flip. In a
// 800 x 600 window, or with --fullscreen in a borderless window the size of the monitor with the
// picture scaled into the letterboxed 800 x 600 canvas, as the game shows its field. SIGTERM ends
// it early. --time-frames N draws N frames flat out instead and prints the median and 90th
// percentile of a frame's time (clear, draw, flip: a software rasteriser finishes the frame
// before the flip returns), the floor for the game's frame times.
#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

void OnTerminate(int) {
    stop = 1;
}

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--seconds N] [--data-dir DIR] [--fullscreen] [--time-frames N]\n",
                 program);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20.0;
    std::string dataDir = BEADSNAKE_BENCH_DATA_DIR;
    bool fullscreen = false;
    long timeFrames = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (std::strcmp(argv[i], "--time-frames") == 0 && i + 1 < argc) {
            timeFrames = std::atol(argv[++i]);
            if (timeFrames < 1) {
                Usage(argv[0]);
            }
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullscreen = true;
        } else {
            Usage(argv[0]);
        }
    }
    if (!(seconds > 0) || !al_init() || !al_init_image_addon()) {
        std::fprintf(stderr, "plain_floor: Allegro could not start\n");
        return 1;
    }
    int width = 800;
    int height = 600;
    ALLEGRO_MONITOR_INFO monitor{};
    if (fullscreen && al_get_monitor_info(0, &monitor)) {
        width = monitor.x2 - monitor.x1;
        height = monitor.y2 - monitor.y1;
        al_set_new_display_flags(ALLEGRO_FRAMELESS);
        al_set_new_window_position(monitor.x1, monitor.y1);
    }
    ALLEGRO_DISPLAY* display = al_create_display(width, height);
    const std::string file = dataDir + "/bg.png";
    ALLEGRO_BITMAP* background = display != nullptr ? al_load_bitmap(file.c_str()) : nullptr;
    if (background == nullptr) {
        std::fprintf(stderr, "plain_floor: no window, or %s could not be read\n", file.c_str());
        return 1;
    }
    const float scale = std::min(width / 800.0f, height / 600.0f);
    const float left = (width - 800 * scale) / 2;
    const float top = (height - 600 * scale) / 2;
    const ALLEGRO_COLOR dim = al_map_rgba_f(0.45f, 0.45f, 0.45f, 0.45f);

    const auto drawFrame = [&] {
        al_clear_to_color(al_map_rgb(0, 0, 0));
        al_draw_tinted_scaled_bitmap(background, dim, 0, 0, al_get_bitmap_width(background),
                                     al_get_bitmap_height(background), left, top, 800 * scale,
                                     600 * scale, 0);
        al_flip_display();
    };
    using Clock = std::chrono::steady_clock;
    if (timeFrames > 0) {
        for (int i = 0; i < 10; ++i) {
            drawFrame();
        }
        std::vector<double> ms;
        for (long i = 0; i < timeFrames; ++i) {
            const auto t0 = Clock::now();
            drawFrame();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("plain_floor: %ld frames at %d x %d, median %.3f ms, p90 %.3f ms\n", timeFrames,
                    width, height, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
        return 0;
    }

    std::signal(SIGTERM, OnTerminate);
    const auto tick =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 85));
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto deadline = start;
    long frames = 0;
    while (!stop && Clock::now() < end) {
        drawFrame();
        ++frames;
        deadline += tick;
        std::this_thread::sleep_until(deadline);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("plain_floor: %ld frames in %.2f s (%.1f frames/s), %d x %d\n", frames, elapsed,
                frames / elapsed, width, height);
    al_destroy_bitmap(background);
    al_destroy_display(display);
    return 0;
}
