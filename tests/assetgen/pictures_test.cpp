#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "generated_files.h"

namespace {

using assetgen_test::kDataDir;
using assetgen_test::kIconDir;
using assetgen_test::Pixels;
using assetgen_test::ReadGrey;
using assetgen_test::ReadPngHeader;
using assetgen_test::ReadRgba;

constexpr int kGrey = 0;
constexpr int kRgb = 2;
constexpr int kRgba = 6;

struct Sprite {
    std::string color;
    std::string alpha;
};
const std::vector<Sprite> kSprites = {{filename::kBall, filename::kBallAlpha},
                                      {filename::BonusPicture(0), filename::BonusAlpha(0)},
                                      {filename::BonusPicture(1), filename::BonusAlpha(1)},
                                      {filename::BonusPicture(2), filename::BonusAlpha(2)}};

double Luminance(const Pixels& p, int x, int y) {
    return 0.2126 * p.At(x, y, 0) + 0.7152 * p.At(x, y, 1) + 0.0722 * p.At(x, y, 2);
}

TEST(Background, IsAnOpaque800By600PictureThatStillShowsAt45Percent) {
    const auto header = ReadPngHeader(kDataDir / "bg.png");
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(header.width, 800);
    EXPECT_EQ(header.height, 600);
    EXPECT_EQ(header.bitDepth, 8);
    // No alpha channel, so the kit reads it fully opaque.
    EXPECT_EQ(header.colorType, kRgb);

    const Pixels bg = ReadRgba(kDataDir / "bg.png");
    ASSERT_EQ(bg.width, 800);
    double sum = 0.0, sumSquares = 0.0;
    for (int y = 0; y < bg.height; ++y) {
        for (int x = 0; x < bg.width; ++x) {
            const double l = Luminance(bg, x, y);
            sum += l;
            sumSquares += l * l;
        }
    }
    const double n = 800.0 * 600.0;
    const double mean = sum / n;
    const double spread = std::sqrt(sumSquares / n - mean * mean);
    // Shown at 45 % and dimmed a further 20 % behind messages: too dark and it is lost, too
    // bright and the darker palette colours vanish into it.
    EXPECT_GT(mean * 0.45 * 0.8, 10.0) << "mean luminance " << mean;
    EXPECT_LT(mean, 140.0);
    // Gradients and some structure, not a flat fill.
    EXPECT_GT(spread, 6.0);
}

TEST(Sprites, EachColourPictureHasAMatching8BitGreyAlphaPicture) {
    for (const Sprite& s : kSprites) {
        SCOPED_TRACE(s.color);
        const auto color = ReadPngHeader(kDataDir / s.color);
        const auto alpha = ReadPngHeader(kDataDir / s.alpha);
        ASSERT_TRUE(color.valid);
        ASSERT_TRUE(alpha.valid);
        EXPECT_EQ(color.width, 64);
        EXPECT_EQ(color.height, 64);
        EXPECT_TRUE(color.colorType == kRgb || color.colorType == kRgba) << color.colorType;
        EXPECT_EQ(color.bitDepth, 8);
        EXPECT_EQ(alpha.width, color.width);
        EXPECT_EQ(alpha.height, color.height);
        EXPECT_EQ(alpha.colorType, kGrey);
        EXPECT_EQ(alpha.bitDepth, 8);
    }
}

// Bilinear sampling reaches half a texel past the quad's edge; a clear border keeps the
// edge of every drawn sprite from showing as a line.
TEST(Sprites, HaveAClearTwoPixelBorderAndSomethingOpaqueInside) {
    for (const Sprite& s : kSprites) {
        SCOPED_TRACE(s.alpha);
        const Pixels a = ReadGrey(kDataDir / s.alpha);
        ASSERT_EQ(a.width, 64);
        int borderMax = 0, insideMax = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool border = x < 2 || y < 2 || x >= 62 || y >= 62;
                int& slot = border ? borderMax : insideMax;
                slot = std::max<int>(slot, a.At(x, y, 0));
            }
        }
        EXPECT_EQ(borderMax, 0);
        EXPECT_EQ(insideMax, 255);
    }
}

TEST(Ball, IsOpaqueInTheMiddleAndFadesThroughASoftRim) {
    const Pixels a = ReadGrey(kDataDir / "part2_a.png");
    ASSERT_EQ(a.width, 64);
    EXPECT_GE(a.At(31, 31, 0), 200);
    EXPECT_GE(a.At(32, 32, 0), 200);
    // From half the radius out, along each half of the middle row and column, the alpha falls
    // to zero through several partial steps: a rim softened over pixels, not a hard edge.
    // (Nearer the middle it may rise toward the lit side.)
    auto partialSteps = [&](int fromX, int fromY, int dx, int dy) {
        int steps = 0, previous = 256;
        bool monotone = true;
        for (int x = fromX, y = fromY; x >= 0 && y >= 0 && x < 64 && y < 64; x += dx, y += dy) {
            const int v = a.At(x, y, 0);
            steps += v > 0 && v < 255;
            monotone = monotone && v <= previous + 2;
            previous = v;
        }
        EXPECT_TRUE(monotone) << "from (" << fromX << ", " << fromY << ")";
        return steps;
    };
    EXPECT_GE(partialSteps(48, 32, 1, 0), 4);
    EXPECT_GE(partialSteps(15, 32, -1, 0), 4);
    EXPECT_GE(partialSteps(32, 48, 0, 1), 4);
    EXPECT_GE(partialSteps(32, 15, 0, -1), 4);
    // Round: the corners of the square are clear well inside the border.
    EXPECT_EQ(a.At(6, 6, 0), 0);
    EXPECT_EQ(a.At(57, 57, 0), 0);
}

TEST(Ball, ColourPictureIsALightGlowForTheBonusHalo) {
    const Pixels c = ReadRgba(kDataDir / "part2.png");
    const Pixels a = ReadGrey(kDataDir / "part2_a.png");
    ASSERT_EQ(c.width, 64);
    ASSERT_EQ(a.width, 64);
    double brightest = 0.0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (a.At(x, y, 0) > 128) {
                brightest = std::max(brightest, Luminance(c, x, y));
            }
        }
    }
    EXPECT_GT(brightest, 200.0);
}

// How much of two opaque masks coincide (intersection over union) at the best of 36 turns of
// the second about the centre, the pivot the game spins them on.
double BestOverlapUnderRotation(const std::vector<bool>& a, const std::vector<bool>& b) {
    double best = 0.0;
    for (int step = 0; step < 36; ++step) {
        const double angle = step * 10.0 * 3.14159265358979 / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        int both = 0, either = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const double u = x - 31.5, v = y - 31.5;
                const auto bx = static_cast<int>(std::lround(c * u - s * v + 31.5));
                const auto by = static_cast<int>(std::lround(s * u + c * v + 31.5));
                const bool inB = bx >= 0 && by >= 0 && bx < 64 && by < 64 &&
                                 b[static_cast<std::size_t>(by * 64 + bx)];
                const bool inA = a[static_cast<std::size_t>(y * 64 + x)];
                both += inA && inB;
                either += inA || inB;
            }
        }
        best = std::max(best, static_cast<double>(both) / either);
    }
    return best;
}

// The icons spin, so only their outlines tell them apart: compare the opaque masks at every
// relative turn, not just upright.
TEST(BonusIcons, CoverAFairShareOfThePictureAndDifferInShapeAtAnyTurn) {
    std::vector<std::vector<bool>> masks;
    for (int i = 1; i <= 3; ++i) {
        const Pixels a = ReadGrey(kDataDir / ("bonus" + std::to_string(i) + "A.png"));
        ASSERT_EQ(a.width, 64);
        std::vector<bool> mask(64 * 64);
        int covered = 0;
        for (std::size_t p = 0; p < mask.size(); ++p) {
            mask[p] = a.bytes[p] >= 128;
            covered += mask[p];
        }
        const double share = covered / (64.0 * 64.0);
        EXPECT_GT(share, 0.2) << "bonus" << i;
        EXPECT_LT(share, 0.75) << "bonus" << i;
        masks.push_back(std::move(mask));
    }
    for (std::size_t i = 0; i < masks.size(); ++i) {
        // The measure itself: a mask matches itself completely.
        EXPECT_GT(BestOverlapUnderRotation(masks[i], masks[i]), 0.99);
        for (std::size_t j = i + 1; j < masks.size(); ++j) {
            const double overlap = BestOverlapUnderRotation(masks[i], masks[j]);
            EXPECT_LT(overlap, 0.75) << "bonus" << i + 1 << " and bonus" << j + 1;
        }
    }
}

TEST(DesktopIcons, AreSquareRgbaPicturesWithClearCornersAndAnOpaqueMiddle) {
    for (int size : {48, 64, 128, 256}) {
        const auto path = kIconDir / ("beadsnake-" + std::to_string(size) + ".png");
        SCOPED_TRACE(path.filename().string());
        const auto header = ReadPngHeader(path);
        ASSERT_TRUE(header.valid);
        EXPECT_EQ(header.width, size);
        EXPECT_EQ(header.height, size);
        EXPECT_EQ(header.colorType, kRgba);
        EXPECT_EQ(header.bitDepth, 8);
        const Pixels icon = ReadRgba(path);
        ASSERT_EQ(icon.width, size);
        EXPECT_EQ(icon.At(0, 0, 3), 0);
        EXPECT_EQ(icon.At(size - 1, size - 1, 3), 0);
        EXPECT_EQ(icon.At(size / 2, size / 2, 3), 255);
    }
}

}  // namespace
