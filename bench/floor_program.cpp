// The cheapest program that still shows a game-like picture: the yardstick for the game's CPU use.
//
//   floor_program [--seconds N] [--data-dir DIR]     (SIGTERM ends it early, cleanly)
//
// It opens the game's 800 x 600 window through the same kit and, once per tick of the same 85 Hz
// timer, clears, draws the background picture at the game's dimming and presents, waiting on the
// tick counter between frames exactly as the game's loop does. Whatever the game spends above
// this is the cost of its own scene, logic and text.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/draw_kit.h"
#include "platform/png_image.h"
#include "platform/screen.h"
#include "platform/tick_timer.h"

namespace {

struct Options {
    double seconds = 20.0;
    std::string dataDir = BEADSNAKE_BENCH_DATA_DIR;
};

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--seconds N] [--data-dir DIR]\n", program);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(options.seconds > 0)) {
                Usage(argv[0]);
            }
        } else if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            options.dataDir = argv[++i];
        } else {
            Usage(argv[0]);
        }
    }
    return options;
}

// The same dimming the game puts on its background.
constexpr float kBackgroundOpacity = 0.45f;

// A measuring script ends the run with SIGTERM and still gets the frame count.
void OnTerminate(int) {
    screen::RequestClose();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::string error;
    if (!screen::Open(false, error)) {
        std::fprintf(stderr, "floor_program: %s\n", error.c_str());
        return 1;
    }
    RgbaImage image;
    Bitmap background;
    if (!ReadPng(options.dataDir + "/bg.png", image, error) || !background.Create(image, error)) {
        std::fprintf(stderr, "floor_program: %s/bg.png: %s\n", options.dataDir.c_str(),
                     error.c_str());
        screen::Close();
        return 1;
    }

    std::signal(SIGTERM, OnTerminate);
    std::atomic<std::int32_t> pendingTicks{0};
    TickTimer timer;
    timer.Start(pendingTicks);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(options.seconds);
    long frames = 0;
    long ticks = 0;
    while (std::chrono::steady_clock::now() < end && !screen::CloseRequested()) {
        ticks += pendingTicks.exchange(0);
        screen::BeginFrame();
        kit::DrawBitmap(background, 0, 0, kBackgroundOpacity);
        screen::Present();
        ++frames;
        if (pendingTicks.load() <= 0) {
            pendingTicks.wait(0);
        }
        screen::PumpEvents();
    }
    timer.Stop();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("floor_program: %ld frames, %ld ticks in %.2f s (%.1f frames/s)\n", frames, ticks,
                elapsed, frames / elapsed);
    background.Destroy();
    screen::Close();
    return 0;
}
