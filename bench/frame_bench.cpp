// Frame cost of the game's real drawing code against the floor frame, side by side in one run.
//
//   frame_bench [--rounds N] [--frames N] [--data-dir DIR] [--json FILE] [--fullscreen]
//
// --fullscreen draws as the game does full screen: the canvas scaled onto a borderless window the
// size of the monitor.
// Every variant is a whole frame as the game shows it: clear, draw, flush, flip, and glFinish so
// that the software rasteriser's work is inside the time. Variants take turns in rounds (the order
// rotating each round) so that noise from other programs on the machine falls on all of them
// alike; the ratios are per-round medians over the floor's median in the same round, and the
// median of those ratios is quoted.
//
// The kit's calls into Allegro are counted through the linker's --wrap, so the table also shows
// how many draw calls, texture switches and blender changes each frame makes.
#include <allegro5/allegro.h>
#include <allegro5/allegro_opengl.h>
#include <allegro5/allegro_primitives.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/draw_kit.h"
#include "platform/font_face.h"
#include "platform/png_image.h"
#include "platform/screen.h"
#include "presentation/game_pictures.h"
#include "presentation/scene.h"
#include "presentation/to_string.h"
#include "world/world.h"

// ---- Call counting ---------------------------------------------------------------------------

namespace {

struct CallCounts {
    long drawCalls = 0;
    long vertices = 0;
    long textureSwitches = 0;
    long blenderCalls = 0;
    long blenderChanges = 0;
};

CallCounts counts;
// A frame starts with no texture or blender known, as if another program had drawn before it.
bool textureKnown = false;
ALLEGRO_BITMAP* lastTexture = nullptr;
int lastBlender[3] = {-1, -1, -1};

}  // namespace

extern "C" {
int __real_al_draw_prim(const void* vtxs, const ALLEGRO_VERTEX_DECL* decl, ALLEGRO_BITMAP* texture,
                        int start, int end, int type);
void __real_al_set_blender(int op, int source, int dest);

int __wrap_al_draw_prim(const void* vtxs, const ALLEGRO_VERTEX_DECL* decl, ALLEGRO_BITMAP* texture,
                        int start, int end, int type) {
    ++counts.drawCalls;
    counts.vertices += end - start;
    if (!textureKnown || texture != lastTexture) {
        ++counts.textureSwitches;
        lastTexture = texture;
        textureKnown = true;
    }
    return __real_al_draw_prim(vtxs, decl, texture, start, end, type);
}

void __wrap_al_set_blender(int op, int source, int dest) {
    ++counts.blenderCalls;
    if (op != lastBlender[0] || source != lastBlender[1] || dest != lastBlender[2]) {
        ++counts.blenderChanges;
        lastBlender[0] = op;
        lastBlender[1] = source;
        lastBlender[2] = dest;
    }
    __real_al_set_blender(op, source, dest);
}
}

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int rounds = 11;
    int frames = 15;
    std::string dataDir = BEADSNAKE_BENCH_DATA_DIR;
    std::string jsonPath;
    bool fullscreen = false;
};

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--rounds N] [--frames N] [--data-dir DIR] [--json FILE] "
                 "[--fullscreen]\n"
                 "  rounds (default 11) x frames per variant per round (default 15)\n",
                 program);
    std::exit(2);
}

int PositiveInt(const char* text, const char* program) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1 || n > 100000) {
        Usage(program);
    }
    return static_cast<int>(n);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            options.rounds = PositiveInt(argv[++i], argv[0]);
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            options.frames = PositiveInt(argv[++i], argv[0]);
        } else if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            options.dataDir = argv[++i];
        } else if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            options.jsonPath = argv[++i];
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            options.fullscreen = true;
        } else {
            Usage(argv[0]);
        }
    }
    return options;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// ---- Pictures, loaded as the game loads them -------------------------------------------------

bool LoadAllPictures(const std::string& dir) {
    std::string failedFile;
    std::string error;
    if (!LoadGamePictures(dir, failedFile, error)) {
        std::fprintf(stderr, "frame_bench: %s/%s: %s\n", dir.c_str(), failedFile.c_str(),
                     error.c_str());
        return false;
    }
    // The game keeps a full-screen background only as its backdrop; the floor frame draws the
    // picture itself, blended, so it is loaded here as well.
    RgbaImage image;
    if (!ReadPng(dir + "/bg.png", image, error) || !background.Create(image, error)) {
        std::fprintf(stderr, "frame_bench: %s/bg.png: %s\n", dir.c_str(), error.c_str());
        return false;
    }
    if (!hudFont.Load(dir + "/lsansdi.ttf", error)) {
        std::fprintf(stderr, "frame_bench: %s/lsansdi.ttf: %s\n", dir.c_str(), error.c_str());
        return false;
    }
    return true;
}

void ReleaseAllPictures() {
    ReleaseGamePictures();
    hudFont.Destroy();
}

// ---- Worlds ----------------------------------------------------------------------------------

// A whole world held aside; Swap exchanges it with the game's globals in constant time, so each
// variant draws its own world without rebuilding it.
struct WorldSet {
    std::unique_ptr<CSnake> snake;
    std::vector<std::unique_ptr<CPickup>> pickups;
    std::vector<std::unique_ptr<CBonus>> bonuses;
    std::vector<std::unique_ptr<CExplosion>> explosions;
    std::int32_t score = 0;
    std::int32_t comboCount = 1;

    void Swap() {
        std::swap(snake, ::snake);
        std::swap(pickups, ::pickups);
        std::swap(bonuses, ::bonuses);
        std::swap(explosions, ::explosions);
        std::swap(score, ::score);
        std::swap(comboCount, ::comboCount);
    }
};

void AddBonuses(int count) {
    // Spread over the field, mid-pulse and part-faded as they are for most of their life.
    for (int i = 0; i < count; ++i) {
        auto bonus = std::make_unique<CBonus>(i % 3, 150 + 250 * i, 200 + 60 * i, 1.0, 32.0, 0.01);
        bonus->size = 0.9 * bonus->maxSize;
        bonus->angle = 0.7 * (i + 1);
        bonus->alpha = 0.8;
        bonuses.push_back(std::move(bonus));
    }
}

// Explosions of every age: radius from small to the size at which they fade out, alpha falling.
void AddExplosions(int count) {
    for (int i = 0; i < count; ++i) {
        const double t = (i + 0.5) / count;
        const double x = 60 + std::fmod(197.0 * i, 680.0);
        const double y = 60 + std::fmod(131.0 * i, 480.0);
        SpawnExplosion(x, y, 200, 3.0, palette[static_cast<std::size_t>(i) % palette.size()]);
        CExplosion& e = *explosions.back();
        e.radius = 5 + 90 * t;
        e.alpha = 0.5 * (1 - t) + 0.02;
        e.color = e.color.WithAlpha(static_cast<float>(e.alpha));
    }
}

// A long snake lies in rows across the whole field, neighbours one radius apart as in play.
void GrowSnake(std::size_t length) {
    while (snake->blocks.size() < length) {
        const auto c = static_cast<std::int32_t>(snake->blocks.size() % palette.size());
        snake->AddBlock(palette[static_cast<std::size_t>(c)], c);
    }
    constexpr double kStep = 25.0;
    const int perRow = static_cast<int>((screenW - 80) / kStep);
    for (std::size_t i = 0; i < snake->blocks.size(); ++i) {
        const int row = static_cast<int>(i) / perRow;
        const int col = static_cast<int>(i) % perRow;
        const int along = row % 2 == 0 ? col : perRow - 1 - col;
        snake->blocks[i]->x = 40 + along * kStep;
        snake->blocks[i]->y = 560 - row * 52.0;
    }
}

// The world just after the start plus what a minute of play usually shows.
WorldSet MakeTypicalWorld() {
    WorldSet set;
    set.Swap();
    CreateStartingWorld();
    AddBonuses(1);
    AddExplosions(10);
    score = 12340;
    comboCount = 1;
    set.Swap();
    return set;
}

WorldSet MakeHeavyWorld() {
    WorldSet set;
    set.Swap();
    CreateStartingWorld();
    GrowSnake(300);
    AddBonuses(3);
    AddExplosions(40);
    score = 987650;
    comboCount = 7;
    set.Swap();
    return set;
}

// ---- Frames ----------------------------------------------------------------------------------

void DrawFloor() {
    kit::DrawBitmap(background, 0, 0, kBackgroundOpacity);
}

// The game's own backdrop: the background pre-blended over black, drawn opaque without a clear.
void DrawBackdrop() {
    kit::DrawBitmapOpaque(backdrop, 0, 0);
}

// The HUD's glyph quads as plain rectangles: the same number and size of quads, no text.
std::vector<GlyphQuad> HudQuads(const FontFace& face) {
    std::vector<GlyphQuad> quads;
    const std::string lengthText = "Snake length: " + ToString(snake->blocks.size());
    const std::string scoreText = "Score: " + ToString(score);
    face.Layout(lengthText, 15, 20, quads);
    face.Layout(scoreText, CentredStart(screenW, face.MeasureWidth(scoreText)), 20, quads);
    if (comboCount > 1) {
        const std::string runText = ToString(comboCount) + " Block Bonus";
        face.Layout(runText, CentredStart(screenW, face.MeasureWidth(runText)), 40, quads);
    }
    return quads;
}

struct Variant {
    std::string name;
    std::string what;
    WorldSet* world;  // installed while the variant draws; null for none
    std::function<void()> draw;
    std::vector<double> frameMs;
    std::vector<double> submitMs;
    std::vector<double> roundMedianMs;
    CallCounts perFrame;
};

struct Sample {
    double frameMs;
    double submitMs;
};

// One whole frame: the time to the end of the scene's drawing calls (CPU work: building and
// submitting batches) and the time to the end of the GPU sync (everything, rasterising included).
Sample TimeFrame(const Variant& v) {
    // The game's own frames start with the opaque backdrop and skip the clear, as the game does.
    const bool gameFrame =
        v.name == "backdrop" || v.name == "typical" || v.name == "heavy" || v.name == "message";
    const Clock::time_point t0 = Clock::now();
    screen::BeginFrame(gameFrame && !backdrop.Empty());
    v.draw();
    const Clock::time_point t1 = Clock::now();
    screen::Present();
    glFinish();
    const Clock::time_point t2 = Clock::now();
    return {std::chrono::duration<double, std::milli>(t2 - t0).count(),
            std::chrono::duration<double, std::milli>(t1 - t0).count()};
}

void RunVariantFrames(Variant& v, int frames, bool keep) {
    if (v.world != nullptr) {
        v.world->Swap();
    }
    std::vector<double> round;
    for (int f = 0; f < frames; ++f) {
        const Sample s = TimeFrame(v);
        if (keep) {
            v.frameMs.push_back(s.frameMs);
            v.submitMs.push_back(s.submitMs);
            round.push_back(s.frameMs);
        }
    }
    if (keep) {
        v.roundMedianMs.push_back(Median(round));
    }
    if (v.world != nullptr) {
        v.world->Swap();
    }
}

CallCounts CountOneFrame(const Variant& v) {
    if (v.world != nullptr) {
        v.world->Swap();
    }
    counts = CallCounts{};
    textureKnown = false;
    lastBlender[0] = lastBlender[1] = lastBlender[2] = -1;
    TimeFrame(v);
    const CallCounts result = counts;
    if (v.world != nullptr) {
        v.world->Swap();
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::string error;
    if (!screen::Open(options.fullscreen, error)) {
        std::fprintf(stderr, "frame_bench: %s\n", error.c_str());
        return 1;
    }
    ResetWorld();
    if (!LoadAllPictures(options.dataDir)) {
        screen::Close();
        return 1;
    }
    FontFace face;
    if (!face.Load(options.dataDir + "/lsansdi.ttf", 15)) {
        std::fprintf(stderr, "frame_bench: the HUD font did not load\n");
        return 1;
    }
    worldRandom.Seed(1);
    WorldSet typical = MakeTypicalWorld();
    WorldSet heavy = MakeHeavyWorld();

    typical.Swap();
    const std::vector<GlyphQuad> hudQuads = HudQuads(face);
    typical.Swap();

    std::vector<Variant> variants;
    variants.push_back({"floor",
                        "clear + background at 0.45 (the floor frame)",
                        nullptr,
                        DrawFloor,
                        {},
                        {},
                        {},
                        {}});
    variants.push_back({"backdrop",
                        "the game's backdrop: pre-blended background, opaque, no clear",
                        nullptr,
                        DrawBackdrop,
                        {},
                        {},
                        {},
                        {}});
    variants.push_back({"floor_allegro",
                        "floor drawn by al_draw_tinted_bitmap, Allegro's own pipeline",
                        nullptr,
                        [] {
                            kit::Flush();
                            al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_INVERSE_ALPHA);
                            al_draw_tinted_bitmap(background.Native(),
                                                  al_map_rgba_f(1, 1, 1, kBackgroundOpacity), 0, 0,
                                                  0);
                        },
                        {},
                        {},
                        {},
                        {}});
    variants.push_back({"hud_text",
                        "floor + the HUD text of the typical scene",
                        &typical,
                        [] {
                            DrawFloor();
                            DrawHud();
                        },
                        {},
                        {},
                        {},
                        {}});
    variants.push_back({"hud_boxes",
                        "floor + the HUD's glyph quads as plain rectangles",
                        &typical,
                        [&hudQuads] {
                            DrawFloor();
                            for (const GlyphQuad& q : hudQuads) {
                                kit::FillRect(q.x, q.y, static_cast<float>(q.w),
                                              static_cast<float>(q.h), kWhite);
                            }
                        },
                        {},
                        {},
                        {},
                        {}});
    variants.push_back({"typical",
                        "game scene: 4 blocks, 3 pickups, 1 bonus, 10 explosions, HUD",
                        &typical,
                        DrawGameScene,
                        {},
                        {},
                        {},
                        {}});
    variants.push_back({"heavy",
                        "game scene: 300 blocks, 3 pickups, 3 bonuses, 40 explosions, HUD",
                        &heavy,
                        DrawGameScene,
                        {},
                        {},
                        {},
                        {}});
    variants.push_back({"message",
                        "pause screen over the typical scene",
                        &typical,
                        [] { DrawMessageScene("Press P to resume"); },
                        {},
                        {},
                        {},
                        {}});
    // The parts of the scenes alone over the floor: where a scene's extra time goes.
    const auto part = [&variants](const char* name, const char* what, WorldSet* world,
                                  void (*draw)()) {
        variants.push_back({name,
                            what,
                            world,
                            [draw] {
                                DrawFloor();
                                draw();
                            },
                            {},
                            {},
                            {},
                            {}});
    };
    const auto drawSnake = [] { snake->Draw(); };
    part("typical_pickups", "floor + the 3 pickups", &typical, DrawPickups);
    part("typical_bonus", "floor + the bonus and its halo", &typical, DrawBonuses);
    part("typical_snake", "floor + the 4-block snake", &typical, drawSnake);
    part("typical_explosions", "floor + the 10 explosions", &typical, DrawExplosions);
    part("heavy_snake", "floor + the 300-block snake", &heavy, drawSnake);
    part("heavy_explosions", "floor + the 40 explosions", &heavy, DrawExplosions);

    for (Variant& v : variants) {
        v.perFrame = CountOneFrame(v);
    }
    // Warm-up: textures resident, shader variants compiled, caches filled.
    for (Variant& v : variants) {
        RunVariantFrames(v, 10, false);
    }
    ALLEGRO_DISPLAY* display = al_get_current_display();
    const std::string size = std::to_string(al_get_display_width(display)) + " x " +
                             std::to_string(al_get_display_height(display));
    std::printf("frame_bench: %d rounds x %d frames per variant, %s\n", options.rounds,
                options.frames, size.c_str());
    std::fflush(stdout);
    for (int r = 0; r < options.rounds; ++r) {
        for (std::size_t i = 0; i < variants.size(); ++i) {
            RunVariantFrames(variants[(i + static_cast<std::size_t>(r)) % variants.size()],
                             options.frames, true);
        }
    }

    const Variant& floor = variants.front();
    std::printf("\n%-21s %9s %9s %9s %8s %6s %6s %6s %6s\n", "variant", "median_ms", "p90_ms",
                "submit_ms", "x_floor", "calls", "verts", "texsw", "blend");
    std::vector<double> ratios;
    for (const Variant& v : variants) {
        std::vector<double> perRound;
        for (std::size_t r = 0; r < v.roundMedianMs.size(); ++r) {
            perRound.push_back(v.roundMedianMs[r] / floor.roundMedianMs[r]);
        }
        ratios.push_back(Median(perRound));
        std::printf("%-21s %9.3f %9.3f %9.3f %8.3f %6ld %6ld %6ld %6ld\n", v.name.c_str(),
                    Median(v.frameMs), Percentile(v.frameMs, 0.9), Median(v.submitMs),
                    ratios.back(), v.perFrame.drawCalls, v.perFrame.vertices,
                    v.perFrame.textureSwitches, v.perFrame.blenderChanges);
    }
    std::printf(
        "\nmedian_ms: whole frame (clear, draw, flip, glFinish); submit_ms: until the last\n"
        "drawing call before present; x_floor: median over rounds of the round's median\n"
        "over the floor's; calls/verts/texsw/blend: al_draw_prim calls, vertices, texture\n"
        "switches and blender changes in one frame\n");

    if (!options.jsonPath.empty()) {
        std::ofstream json(options.jsonPath);
        json.precision(6);
        json << "{\n  \"screen\": \"" << size << "\",\n  \"rounds\": " << options.rounds
             << ",\n  \"frames_per_round\": " << options.frames << ",\n  \"variants\": {\n";
        for (std::size_t i = 0; i < variants.size(); ++i) {
            const Variant& v = variants[i];
            json << "    \"" << v.name << "\": {\"what\": \"" << v.what
                 << "\", \"median_ms\": " << Median(v.frameMs)
                 << ", \"p90_ms\": " << Percentile(v.frameMs, 0.9)
                 << ", \"submit_median_ms\": " << Median(v.submitMs)
                 << ", \"ratio_to_floor\": " << ratios[i]
                 << ", \"draw_calls\": " << v.perFrame.drawCalls
                 << ", \"vertices\": " << v.perFrame.vertices
                 << ", \"texture_switches\": " << v.perFrame.textureSwitches
                 << ", \"blender_changes\": " << v.perFrame.blenderChanges
                 << ", \"blender_calls\": " << v.perFrame.blenderCalls << "}"
                 << (i + 1 < variants.size() ? "," : "") << "\n";
        }
        json << "  }\n}\n";
        if (!json) {
            std::fprintf(stderr, "frame_bench: cannot write %s\n", options.jsonPath.c_str());
            return 1;
        }
    }

    typical.Swap();
    DestroyWorld();
    typical.Swap();
    heavy.Swap();
    DestroyWorld();
    heavy.Swap();
    ReleaseAllPictures();
    screen::Close();
    return 0;
}
