#include "asset_set.h"

#include <array>
#include <future>

#include "background.h"
#include "ball_art.h"
#include "bonus_icons.h"
#include "effects.h"
#include "music.h"
#include "ogg_writer.h"
#include "picture.h"

namespace assetgen {

namespace {

constexpr std::array<int, 4> kIconSizes = {48, 64, 128, 256};

// Quality 0.4 is about 128 kbit/s: transparent for this material at a modest size.
constexpr float kMusicQuality = 0.4f;
constexpr float kEffectQuality = 0.5f;

void WriteSounds(const std::filesystem::path& dataDir) {
    // Fixed, distinct serial numbers: libvorbis's examples draw them at random.
    WriteOggVorbis(dataDir / "ball1.ogg", RenderCutSound(), kEffectQuality, 0x42451);
    WriteOggVorbis(dataDir / "ball2.ogg", RenderEatSound(), kEffectQuality, 0x42452);
    WriteOggVorbis(dataDir / "ball3.ogg", RenderRunEndedSound(), kEffectQuality, 0x42453);
}

void WritePictures(const std::filesystem::path& dataDir, const std::filesystem::path& iconDir) {
    WriteRgbPng(dataDir / "bg.png", MakeBackground());

    Picture ball = MakeBallPicture();
    WriteColorAndAlphaPngs(dataDir / "part2.png", dataDir / "part2_a.png", ball);

    constexpr std::array<BonusIcon, 3> kBonuses = {BonusIcon::kFaster, BonusIcon::kSlower,
                                                   BonusIcon::kShorten};
    for (std::size_t i = 0; i < kBonuses.size(); ++i) {
        const std::string stem = "bonus" + std::to_string(i + 1);
        WriteColorAndAlphaPngs(dataDir / (stem + ".png"), dataDir / (stem + "A.png"),
                               MakeBonusIcon(kBonuses[i]));
    }

    for (int size : kIconSizes) {
        WriteRgbaPng(iconDir / ("beadsnake-" + std::to_string(size) + ".png"), MakeAppIcon(size));
    }
}

}  // namespace

std::vector<std::string> DataFileNames() {
    return {"bg.png",     "part2.png",   "part2_a.png", "bonus1.png",  "bonus2.png",
            "bonus3.png", "bonus1A.png", "bonus2A.png", "bonus3A.png", "Velmarine.ogg",
            "ball1.ogg",  "ball2.ogg",   "ball3.ogg"};
}

std::vector<std::string> IconFileNames() {
    std::vector<std::string> names;
    for (int size : kIconSizes) {
        names.push_back("beadsnake-" + std::to_string(size) + ".png");
    }
    return names;
}

void WriteAllAssets(const std::filesystem::path& dataDir, const std::filesystem::path& iconDir) {
    std::filesystem::create_directories(dataDir);
    std::filesystem::create_directories(iconDir);
    // The music is the long job; everything else fits beside it on a second core.
    auto music = std::async(std::launch::async, [&dataDir] {
        WriteOggVorbis(dataDir / "Velmarine.ogg", RenderMusic(), kMusicQuality, 0x42450);
    });
    WriteSounds(dataDir);
    WritePictures(dataDir, iconDir);
    music.get();
}

}  // namespace assetgen
