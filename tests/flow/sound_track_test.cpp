// An exported game's sound: where each effect lands, the music's level and loop, the clipping.
#include "flow/sound_track.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A stereo clip of `frames` samples, left = value, right = -value.
std::vector<float> Clip(std::size_t frames, float value) {
    std::vector<float> clip;
    for (std::size_t i = 0; i < frames; ++i) {
        clip.push_back(value);
        clip.push_back(-value);
    }
    return clip;
}

TEST(SoundTrack, FramesStartOnTheTickClocksSamplesWithoutDrift) {
    struct Case {
        std::int64_t frame;
        std::int64_t sample;
    };
    // 14037 / 1193181 s a frame at 44100 samples a second: 518.8... samples a frame.
    // After 1193181 frames the clock has run exactly 14037 s: no sample gained or lost.
    const Case cases[] = {{0, 0}, {1, 518}, {2, 1037}, {85, 44098}, {1193181, 14037LL * 44100}};
    for (const Case& c : cases) {
        EXPECT_EQ(FirstSampleOfFrame(c.frame), c.sample) << "frame " << c.frame;
    }
}

TEST(SoundTrack, MusicLoopsAtItsLevelAndEffectsStartAtTheirSample) {
    // Music of 3 samples at 1.0 (heard at 50/255), effect 2 of 4 samples at 0.5.
    SoundTrack track(Clip(3, 1.0f), {Clip(1, 0.1f), Clip(4, 0.5f), {}});
    track.PlayEffect(2, 5);
    track.PlayEffect(3, 5);  // an empty clip is silent
    std::vector<float> first;
    track.Mix(0, 7, first);
    std::vector<float> second;
    track.Mix(7, 12, second);
    first.insert(first.end(), second.begin(), second.end());
    const float music = 50.0f / 255.0f;
    ASSERT_EQ(first.size(), 24u);
    for (int s = 0; s < 12; ++s) {
        const bool effect = s >= 5 && s < 9;  // across the two spans
        EXPECT_FLOAT_EQ(first[2 * s], music + (effect ? 0.5f : 0.0f)) << "sample " << s;
        EXPECT_FLOAT_EQ(first[2 * s + 1], -music - (effect ? 0.5f : 0.0f)) << "sample " << s;
    }
}

TEST(SoundTrack, OverlappingEffectsAddUpAndClipAtFullScale) {
    SoundTrack track({}, {Clip(10, 0.4f), {}, {}});
    for (int i = 0; i < 3; ++i) {
        track.PlayEffect(1, i);
    }
    std::vector<float> out;
    track.Mix(0, 4, out);
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    EXPECT_FLOAT_EQ(out[2], 0.8f);
    EXPECT_FLOAT_EQ(out[4], 1.0f) << "1.2 clipped";
    EXPECT_FLOAT_EQ(out[5], -1.0f);
}

TEST(SoundTrack, NoMoreEffectsAtOnceThanTheDeviceHasVoices) {
    SoundTrack track({}, {Clip(100, 0.01f), {}, {}});
    for (int i = 0; i < 40; ++i) {
        track.PlayEffect(1, 0);
    }
    std::vector<float> out;
    track.Mix(0, 1, out);
    EXPECT_NEAR(out[0], 0.32f, 1e-5f) << "32 voices, the rest unheard";
    // Finished voices free their place.
    track.Mix(1, 100, out);
    track.PlayEffect(1, 100);
    track.Mix(100, 101, out);
    EXPECT_NEAR(out[0], 0.01f, 1e-6f);
}

}  // namespace
