// Stereo sample buffers for the music and the effects, and the edits every sound needs.
#pragma once

#include <cstddef>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 44100;

struct StereoBuffer {
    explicit StereoBuffer(std::size_t frames) : left(frames), right(frames) {}

    std::size_t Frames() const { return left.size(); }

    std::vector<float> left;
    std::vector<float> right;
};

// Equal-power pan gains for a position from -1 (left) to 1 (right).
struct PanGains {
    float left;
    float right;
};
PanGains Pan(double position);

// Raised-cosine fades at both ends, so a sound starts and stops without a click.
void FadeEdges(StereoBuffer& buffer, double fadeInSeconds, double fadeOutSeconds);

// Largest absolute sample of either channel.
double Peak(const StereoBuffer& buffer);

// Scales the whole buffer so its peak lands at the given level in dB below full scale.
void ScaleToPeak(StereoBuffer& buffer, double peakDbfs);

}  // namespace assetgen
