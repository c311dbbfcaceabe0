#include "effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "prng.h"
#include "synth.h"

namespace assetgen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::size_t Frames(double seconds) {
    return static_cast<std::size_t>(seconds * kSampleRate);
}

// Every effect ends the same way: short fades, so a trigger never clicks, then a common level.
// A few milliseconds of true silence go in front: the encoder's first block then holds
// nothing, where it would otherwise smear a small offset onto the very first samples.
StereoBuffer Finish(StereoBuffer sound, double fadeOut, double peakDbfs) {
    FadeEdges(sound, 0.004, fadeOut);
    const auto leadIn = static_cast<std::ptrdiff_t>(Frames(0.006));
    StereoBuffer out(static_cast<std::size_t>(leadIn) + sound.Frames());
    std::copy(sound.left.begin(), sound.left.end(), out.left.begin() + leadIn);
    std::copy(sound.right.begin(), sound.right.end(), out.right.begin() + leadIn);
    ScaleToPeak(out, peakDbfs);
    return out;
}

}  // namespace

StereoBuffer RenderCutSound() {
    constexpr double kSeconds = 0.36;
    StereoBuffer sound(Frames(kSeconds));
    Prng random(0xC07);
    Svf snipLeft, snipRight, body;
    snipLeft.Set(4200.0, 1.4);
    snipRight.Set(4600.0, 1.4);
    double phase = 0.0, thump = 0.0;
    for (std::size_t i = 0; i < sound.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // Two blade strokes, 55 ms apart.
        const double stroke =
            std::exp(-t / 0.008) + 0.8 * (t > 0.055 ? std::exp(-(t - 0.055) / 0.01) : 0.0);
        const double snipL = snipLeft.Tick(random.Bipolar()).band * stroke;
        const double snipR = snipRight.Tick(random.Bipolar()).band * stroke;
        // A hollow square-ish tone dropping two octaves.
        const double hz = 90.0 + 300.0 * std::exp(-t / 0.09);
        phase += hz / kSampleRate;
        phase -= std::floor(phase);
        const double square = std::tanh(3.0 * std::sin(kTwoPi * phase));
        if (i % 16 == 0) {
            body.Set(500.0 + 2500.0 * std::exp(-t / 0.06), 1.2);
        }
        const double drop = body.Tick(square).low * std::exp(-t / 0.11) * std::min(1.0, t / 0.012);
        thump += 70.0 / kSampleRate;
        const double low = std::sin(kTwoPi * thump) * std::exp(-t / 0.07);
        const double mono = 0.55 * drop + 0.5 * low;
        sound.left[i] = static_cast<float>(mono + 1.1 * snipL);
        sound.right[i] = static_cast<float>(mono + 1.1 * snipR);
    }
    return Finish(std::move(sound), 0.04, -2.0);
}

StereoBuffer RenderEatSound() {
    constexpr double kSeconds = 0.2;
    StereoBuffer sound(Frames(kSeconds));
    double carrierL = 0.0, carrierR = 0.0, modulator = 0.0;
    for (std::size_t i = 0; i < sound.Frames(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // C5 sliding up to G5 in 45 ms, like a bubble let go.
        const double glide = std::min(1.0, t / 0.045);
        const double hz = 523.25 * std::pow(1.5, glide * glide * (3.0 - 2.0 * glide));
        const double index = 1.4 * std::exp(-t / 0.03);
        modulator += 2.0 * hz / kSampleRate;
        carrierL += hz / kSampleRate;
        carrierR += hz * 1.003 / kSampleRate;  // a hair of detune for width
        const double fm = index * std::sin(kTwoPi * modulator);
        const double envelope = std::exp(-t / 0.055);
        const double left =
            std::sin(kTwoPi * carrierL + fm) + 0.25 * std::sin(2.0 * kTwoPi * carrierL);
        const double right =
            std::sin(kTwoPi * carrierR + fm) + 0.25 * std::sin(2.0 * kTwoPi * carrierR);
        sound.left[i] = static_cast<float>(left * envelope);
        sound.right[i] = static_cast<float>(right * envelope);
    }
    return Finish(std::move(sound), 0.03, -4.0);
}

StereoBuffer RenderRunEndedSound() {
    constexpr double kSeconds = 0.46;
    StereoBuffer sound(Frames(kSeconds));
    // C major climbing from C6: above the eat sound's range, in the same key.
    constexpr std::array<double, 4> kNotes = {84, 88, 91, 96};
    constexpr double kSpacing = 0.048;
    for (std::size_t n = 0; n < kNotes.size(); ++n) {
        const double hz = MidiToHz(kNotes[n]);
        const PanGains pan = Pan(-0.6 + 0.4 * static_cast<double>(n));
        const auto start = Frames(kSpacing * static_cast<double>(n));
        double carrier = 0.0, modulator = 0.0;
        for (std::size_t i = start; i < sound.Frames(); ++i) {
            const double t = static_cast<double>(i - start) / kSampleRate;
            // A bell: FM at 3.5 : 1 gives the slightly inharmonic shimmer of a struck bar.
            modulator += 3.5 * hz / kSampleRate;
            carrier += hz / kSampleRate;
            const double index = 1.1 * std::exp(-t / 0.05);
            const double envelope = std::min(1.0, t / 0.002) * std::exp(-t / 0.11);
            const double s = std::sin(kTwoPi * carrier + index * std::sin(kTwoPi * modulator)) *
                             envelope * (0.8 + 0.07 * static_cast<double>(n));
            sound.left[i] += static_cast<float>(s * pan.left);
            sound.right[i] += static_cast<float>(s * pan.right);
        }
    }
    return Finish(std::move(sound), 0.05, -3.0);
}

}  // namespace assetgen
