/*
 * Mixes a game's sound offline, one span after another, into clamped interleaved stereo floats.
 * PlayEffect queues a voice for an effect slot at an absolute sample, and Mix renders [from, to)
 * as the looped music plus every queued voice that overlaps that span. Voices that have finished
 * are dropped. Those still sounding stay in voices_ and carry into the next Mix.
 */
#include "flow/sound_track.h"

#include <algorithm>

namespace {

// The sound device plays at most this many effects at once (the back-end's reserved samples); an
// effect started while all are busy is not heard.
constexpr std::size_t kMaxVoices = 32;

}  // namespace

std::int64_t FirstSampleOfFrame(std::int64_t frame) {
    // Each frame's start is computed from frame 0 by integer division instead of by adding up
    // rounded steps: frame 1 starts at sample 618, 031, 700 / 1, 193, 181 = 518 and frame 2 at
    // 1037.
    return frame * 14037 * kTrackSampleRate / 1193181;
}

SoundTrack::SoundTrack(std::vector<float> music, std::array<std::vector<float>, 3> effects)
    : music_(std::move(music)), effects_(std::move(effects)) {}

void SoundTrack::PlayEffect(int slot, std::int64_t at) {
    // An unknown slot, an empty clip, or all 32 voices busy drops the effect without a sound.
    if (slot < 1 || slot > 3 || effects_[slot - 1].empty() || voices_.size() >= kMaxVoices) {
        return;
    }
    voices_.push_back(Voice{slot, at});
}

void SoundTrack::Mix(std::int64_t from, std::int64_t to, std::vector<float>& out) {
    // A span with `to` at or before `from` leaves out empty.
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, to - from));
    out.assign(count * 2, 0.0f);
    const float musicGain = static_cast<float>(kMusicVolume) / 255.0f;
    const std::size_t musicFrames = music_.size() / 2;
    if (musicFrames > 0) {
        // The loop position comes from the absolute sample, so no position needs to be stored
        // between spans; with 1000 music frames, from = 2500 starts at frame 500.
        auto at = static_cast<std::size_t>(from % static_cast<std::int64_t>(musicFrames));
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = music_[2 * at] * musicGain;
            out[2 * i + 1] = music_[2 * at + 1] * musicGain;
            at = at + 1 == musicFrames ? 0 : at + 1;
        }
    }
    for (const Voice& voice : voices_) {
        const std::vector<float>& clip = effects_[voice.slot - 1];
        const auto length = static_cast<std::int64_t>(clip.size() / 2);
        // Clipping to the span lets a voice that overlaps several spans be mixed piece by piece. A
        // voice that starts after `to` adds nothing this time.
        const std::int64_t begin = std::max(from, voice.start);
        const std::int64_t end = std::min(to, voice.start + length);
        for (std::int64_t s = begin; s < end; ++s) {
            const auto o = static_cast<std::size_t>(s - from) * 2;
            const auto c = static_cast<std::size_t>(s - voice.start) * 2;
            out[o] += clip[c];
            out[o + 1] += clip[c + 1];
        }
    }
    // A voice ending by `to` is finished. One that ends later stays for the next span.
    std::erase_if(voices_, [&](const Voice& v) {
        return v.start + static_cast<std::int64_t>(effects_[v.slot - 1].size() / 2) <= to;
    });
    // The device's samples are 16-bit: a sum beyond full scale is clipped there.
    for (float& sample : out) {
        sample = std::clamp(sample, -1.0f, 1.0f);
    }
}
