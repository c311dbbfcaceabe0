// The names of the files the game reads from its data folder and writes beside its record, and
// of its settings file.
#pragma once

#include <array>
#include <string>

namespace filename {

inline constexpr const char* kFont = "lsansdi.ttf";
inline constexpr const char* kBackground = "bg.png";
// The ball picture and its separate 8-bit alpha picture; pickups and the snake share them.
inline constexpr const char* kBall = "part2.png";
inline constexpr const char* kBallAlpha = "part2_a.png";
inline constexpr const char* kMusic = "Velmarine.ogg";
inline constexpr int kBonusPictureCount = 3;
inline constexpr int kEffectCount = 3;

// bonus1.png .. bonus3.png and their alpha pictures bonus1A.png .. bonus3A.png, by bonus type.
inline std::string BonusPicture(int type) {
    return "bonus" + std::to_string(type + 1) + ".png";
}
inline std::string BonusAlpha(int type) {
    return "bonus" + std::to_string(type + 1) + "A.png";
}
// ball1.ogg .. ball3.ogg, by effect slot 1..3.
inline std::string Effect(int slot) {
    return "ball" + std::to_string(slot) + ".ogg";
}

// Everything made by the data generator, in the order it writes them (the font is copied).
inline std::array<std::string, 13> GeneratedDataFiles() {
    return {kBackground,     kBall,           kBallAlpha,      BonusPicture(0), BonusPicture(1),
            BonusPicture(2), BonusAlpha(0),   BonusAlpha(1),   BonusAlpha(2),   kMusic,
            Effect(1),       Effect(2),       Effect(3)};
}

inline constexpr const char* kRecord = "highscore.sav";
// Beside the record: the last game played, and the game that set the record.
inline constexpr const char* kLastReplay = "last.replay";
inline constexpr const char* kBestReplay = "best.replay";
inline constexpr const char* kLog = "openlayer.log";
// The player's settings: in the configuration folder when installed, else beside the record.
inline constexpr const char* kSettings = "settings.conf";

}  // namespace filename
