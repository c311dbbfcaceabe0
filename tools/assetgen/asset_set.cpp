/*
 * Writes every generated asset file: the music, three sound effects, the backdrop, the ball and
 * bonus pictures and the application icons. WriteAllAssets renders the music on a second thread
 * while the calling thread writes the sounds and pictures, then joins it. The two name lists are
 * built from the same constants the writers use, so a name changed in one place must change in the
 * other.
 */
#include "asset_set.h"

#include <array>
#include <future>

#include "background.h"
#include "ball_art.h"
#include "bonus_icons.h"
#include "core/file_names.h"
#include "effects.h"
#include "music.h"
#include "ogg_writer.h"
#include "picture.h"

namespace assetgen {

namespace {

// Drives both the icon files WritePictures writes and the names IconFileNames returns; the last
// entry is also the size of the data-folder icon.
constexpr std::array<int, 4> kIconSizes = {48, 64, 128, 256};

// Quality 0.4 is about 128 kbit/s: transparent for this material at a modest size.
constexpr float kMusicQuality = 0.4f;
constexpr float kEffectQuality = 0.5f;

void WriteSounds(const std::filesystem::path& dataDir) {
    // Fixed, distinct serial numbers: libvorbis's examples draw them at random.
    WriteOggVorbis(dataDir / filename::Effect(1), RenderCutSound(), kEffectQuality, 0x42451);
    WriteOggVorbis(dataDir / filename::Effect(2), RenderEatSound(), kEffectQuality, 0x42452);
    WriteOggVorbis(dataDir / filename::Effect(3), RenderRunEndedSound(), kEffectQuality, 0x42453);
}

void WritePictures(const std::filesystem::path& dataDir, const std::filesystem::path& iconDir) {
    WriteRgbPng(dataDir / filename::kBackground, MakeBackground());

    Picture ball = MakeBallPicture();
    WriteColorAndAlphaPngs(dataDir / filename::kBall, dataDir / filename::kBallAlpha, ball);

    constexpr std::array<BonusIcon, 3> kBonuses = {BonusIcon::kFaster, BonusIcon::kSlower,
                                                   BonusIcon::kShorten};
    for (std::size_t i = 0; i < kBonuses.size(); ++i) {
        const int type = static_cast<int>(i);
        WriteColorAndAlphaPngs(dataDir / filename::BonusPicture(type),
                               dataDir / filename::BonusAlpha(type), MakeBonusIcon(kBonuses[i]));
    }

    // The data-folder icon uses the largest size, 256 pixels.
    WriteRgbaPng(dataDir / filename::kIcon, MakeAppIcon(kIconSizes.back()));
    for (int size : kIconSizes) {
        WriteRgbaPng(iconDir / ("beadsnake-" + std::to_string(size) + ".png"), MakeAppIcon(size));
    }
}

}  // namespace

std::vector<std::string> DataFileNames() {
    const auto names = filename::GeneratedDataFiles();
    return {names.begin(), names.end()};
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
        WriteOggVorbis(dataDir / filename::kMusic, RenderMusic(), kMusicQuality, 0x42450);
    });
    WriteSounds(dataDir);
    WritePictures(dataDir, iconDir);
    // Waits for the music and rethrows any exception its thread raised.
    music.get();
}

}  // namespace assetgen
