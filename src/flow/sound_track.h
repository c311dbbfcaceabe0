// The sound of a game made without the sound device: the music looped from the start at its level
// and each effect from the tick that played it, mixed as the game's mixer does.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The game's sound runs at this rate, stereo; its files are made at it.
inline constexpr int kTrackSampleRate = 44100;
// The music's share of the effects' level, on the sound back-end's 0..255 scale.
inline constexpr int kMusicVolume = 50;

// The first sample of a world tick's frame, counting frames from 0: the tick clock's exact rate
// (14037 / 1193181 s a tick), in integers so that nothing drifts over hours.
std::int64_t FirstSampleOfFrame(std::int64_t frame);

class SoundTrack {
public:
    // Interleaved stereo at kTrackSampleRate; an empty clip is silent.
    SoundTrack(std::vector<float> music, std::array<std::vector<float>, 3> effects);

    // Effect slot 1..3 starts at sample `at`; at is never before the last mixed sample.
    void PlayEffect(int slot, std::int64_t at);
    // The track's samples [from, to), interleaved stereo, appended to `out` after clearing it.
    // Spans must follow one another.
    void Mix(std::int64_t from, std::int64_t to, std::vector<float>& out);

private:
    struct Voice {
        int slot;
        std::int64_t start;
    };
    std::vector<float> music_;
    std::array<std::vector<float>, 3> effects_;
    std::vector<Voice> voices_;
};
