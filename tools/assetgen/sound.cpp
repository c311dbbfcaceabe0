/*
 * Implements the buffer edits that go with StereoBuffer: equal-power panning gains, edge fades,
 * and peak measuring and scaling, each applied to left and right in step.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {

PanGains Pan(double position) {
    // Maps -1..1 to an angle of 0..pi/2. The centre gives about 0.707 on each side, and the
    // squared gains always sum to 1.
    const double angle = (std::clamp(position, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

void FadeEdges(StereoBuffer& buffer, double fadeInSeconds, double fadeOutSeconds) {
    const std::size_t frames = buffer.Frames();
    // Seconds become whole frames, truncated and capped at the buffer length, so 0.01 s is 441
    // frames. When long fades at both ends overlap, their gains multiply.
    const auto fadeIn = std::min(frames, static_cast<std::size_t>(fadeInSeconds * kSampleRate));
    const auto fadeOut = std::min(frames, static_cast<std::size_t>(fadeOutSeconds * kSampleRate));
    for (std::size_t i = 0; i < fadeIn; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(fadeIn);
        const auto gain = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
        buffer.left[i] *= gain;
        buffer.right[i] *= gain;
    }
    // The last frame reaches exactly zero.
    const double outSpan = fadeOut > 1 ? static_cast<double>(fadeOut - 1) : 1.0;
    for (std::size_t i = 0; i < fadeOut; ++i) {
        const double t = static_cast<double>(i) / outSpan;
        const auto gain = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * t));
        const std::size_t at = frames - fadeOut + i;
        buffer.left[at] *= gain;
        buffer.right[at] *= gain;
    }
}

double Peak(const StereoBuffer& buffer) {
    double peak = 0.0;
    for (std::size_t i = 0; i < buffer.Frames(); ++i) {
        peak = std::max({peak, static_cast<double>(std::abs(buffer.left[i])),
                         static_cast<double>(std::abs(buffer.right[i]))});
    }
    return peak;
}

void ScaleToPeak(StereoBuffer& buffer, double peakDbfs) {
    const double peak = Peak(buffer);
    // Silence or an empty buffer has no peak to scale, so it is left alone.
    if (peak <= 0.0) {
        return;
    }
    // For -1 dBFS the target is 10^(-0.05), about 0.891, so a peak of 0.5 gets a gain of about
    // 1.78.
    const auto gain = static_cast<float>(std::pow(10.0, peakDbfs / 20.0) / peak);
    for (std::size_t i = 0; i < buffer.Frames(); ++i) {
        buffer.left[i] *= gain;
        buffer.right[i] *= gain;
    }
}

}  // namespace assetgen
