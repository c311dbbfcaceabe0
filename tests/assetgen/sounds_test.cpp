#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "generated_files.h"
#include "music.h"

namespace {

using assetgen_test::Audio;
using assetgen_test::kDataDir;
using assetgen_test::ReadOgg;

double Db(double amplitude) {
    return 20.0 * std::log10(amplitude);
}

double PeakOver(const Audio& a, std::size_t from, std::size_t to) {
    double peak = 0.0;
    for (const auto& channel : a.samples) {
        for (std::size_t i = from; i < to && i < channel.size(); ++i) {
            peak = std::max(peak, static_cast<double>(std::abs(channel[i])));
        }
    }
    return peak;
}

void ExpectStereoAtAGameRate(const Audio& a) {
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.channels, 2);
    EXPECT_TRUE(a.sampleRate == 44100 || a.sampleRate == 48000) << a.sampleRate;
    // The decoder delivers exactly what the stream declares: no padding at the end.
    EXPECT_EQ(static_cast<long long>(a.Frames()), a.declaredFrames);
}

struct Effect {
    const char* file;
    const char* event;
};
const std::vector<Effect> kEffects = {
    {"ball1.ogg", "cut"}, {"ball2.ogg", "pickup eaten"}, {"ball3.ogg", "run ended"}};

TEST(Effects, AreShortStereoSoundsBelowFullScale) {
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.file);
        const Audio a = ReadOgg(kDataDir / e.file);
        ExpectStereoAtAGameRate(a);
        EXPECT_GT(a.Seconds(), 0.1);
        EXPECT_LT(a.Seconds(), 0.5);
        EXPECT_LT(Db(a.Peak()), -0.5);
        EXPECT_GT(Db(a.Peak()), -12.0);
    }
}

// A sample that starts or stops at a high level clicks every time it is triggered.
TEST(Effects, StartAndEndQuietly) {
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.file);
        const Audio a = ReadOgg(kDataDir / e.file);
        ASSERT_TRUE(a.ok);
        const std::size_t frames = a.Frames();
        const auto ms = static_cast<std::size_t>(a.sampleRate / 1000);
        ASSERT_GT(frames, 10 * ms);
        EXPECT_LT(PeakOver(a, 0, 1), 0.01);
        EXPECT_LT(PeakOver(a, 0, ms), 0.25 * a.Peak());
        EXPECT_LT(PeakOver(a, frames - ms, frames), 0.01);
        EXPECT_LT(PeakOver(a, frames - 1, frames), 0.005);
    }
}

// Three events need three sounds: their mono waveforms must not be near copies.
TEST(Effects, SoundClearlyDifferentFromEachOther) {
    std::vector<std::vector<double>> mono;
    for (const Effect& e : kEffects) {
        const Audio a = ReadOgg(kDataDir / e.file);
        ASSERT_TRUE(a.ok) << e.file;
        std::vector<double> m(a.Frames());
        for (std::size_t i = 0; i < m.size(); ++i) {
            m[i] = 0.5 * (a.samples[0][i] + a.samples[1][i]);
        }
        mono.push_back(std::move(m));
    }
    for (std::size_t i = 0; i < mono.size(); ++i) {
        for (std::size_t j = i + 1; j < mono.size(); ++j) {
            const std::size_t n = std::min(mono[i].size(), mono[j].size());
            double dot = 0.0, ei = 0.0, ej = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                dot += mono[i][k] * mono[j][k];
                ei += mono[i][k] * mono[i][k];
                ej += mono[j][k] * mono[j][k];
            }
            EXPECT_LT(std::abs(dot) / std::sqrt(ei * ej), 0.5)
                << kEffects[i].event << " and " << kEffects[j].event;
        }
    }
}

class Music : public ::testing::Test {
protected:
    static void SetUpTestSuite() { music_ = new Audio(ReadOgg(kDataDir / "Velmarine.ogg")); }
    static void TearDownTestSuite() {
        delete music_;
        music_ = nullptr;
    }
    static const Audio& Track() { return *music_; }

private:
    static Audio* music_;
};
Audio* Music::music_ = nullptr;

TEST_F(Music, IsAStereoLoopOfTheComposedLengthBetweenOneAndTwoMinutes) {
    const Audio& a = Track();
    ExpectStereoAtAGameRate(a);
    EXPECT_EQ(a.Frames(), assetgen::kMusicFrames);
    EXPECT_GE(a.Seconds(), 60.0);
    EXPECT_LE(a.Seconds(), 120.0);
}

TEST_F(Music, IsMasteredToSitUnderTheEffects) {
    const Audio& a = Track();
    ASSERT_TRUE(a.ok);
    EXPECT_LT(Db(a.Peak()), -2.0);
    EXPECT_GT(Db(a.Peak()), -10.0);
}

// Stepping from the last sample back to the first must look like any other step of the
// waveform, or every repeat clicks: no larger than the track's 99.9th percentile step, and
// no larger than the steps of the 10 ms leading into the seam. The second catches a quiet
// tail that breaks off, which the busy track's percentile would hide.
TEST_F(Music, WrapsFromEndToStartWithoutAJump) {
    const Audio& a = Track();
    ASSERT_TRUE(a.ok);
    const auto near = static_cast<std::size_t>(a.sampleRate / 100);  // 10 ms
    ASSERT_GT(a.Frames(), 4 * near);
    for (std::size_t c = 0; c < a.samples.size(); ++c) {
        const std::vector<float>& x = a.samples[c];
        std::vector<float> steps(x.size() - 1);
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            steps[i] = std::abs(x[i + 1] - x[i]);
        }
        float leadingIn = 0.0f;
        for (std::size_t i = steps.size() - near; i < steps.size(); ++i) {
            leadingIn = std::max(leadingIn, steps[i]);
        }
        const auto rank = static_cast<std::ptrdiff_t>(static_cast<double>(steps.size()) * 0.999);
        std::nth_element(steps.begin(), steps.begin() + rank, steps.end());
        const float ordinary = steps[static_cast<std::size_t>(rank)];
        const float wrap = std::abs(x.front() - x.back());
        EXPECT_LE(wrap, ordinary) << "channel " << c << ": wrap step " << wrap
                                  << ", 99.9th percentile step " << ordinary;
        EXPECT_LE(wrap, leadingIn) << "channel " << c << ": wrap step " << wrap
                                   << ", largest step of the last 10 ms " << leadingIn;
    }
}

// Background music that drops out or swells stands out in play: every second of the loop,
// the seam included, stays within 12 dB of the track's overall level.
TEST_F(Music, KeepsAnEvenLevelThroughEverySecond) {
    const Audio& a = Track();
    ASSERT_TRUE(a.ok);
    auto rmsDb = [&](std::size_t from, std::size_t to) {
        double energy = 0.0;
        for (const auto& channel : a.samples) {
            for (std::size_t i = from; i < to; ++i) {
                energy += static_cast<double>(channel[i]) * channel[i];
            }
        }
        return Db(std::sqrt(energy / (2.0 * static_cast<double>(to - from))));
    };
    const double overall = rmsDb(0, a.Frames());
    const auto second = static_cast<std::size_t>(a.sampleRate);
    for (std::size_t from = 0; from + second <= a.Frames(); from += second / 2) {
        const double level = rmsDb(from, from + second);
        EXPECT_NEAR(level, overall, 12.0)
            << "at " << static_cast<double>(from) / a.sampleRate << " s";
    }
}

}  // namespace
