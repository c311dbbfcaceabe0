/*
 * Holds the sample-level parts the music and effects are built from. Saw and Svf each keep running
 * state and return one sample per call. Reverb keeps separate delay lines for each channel and
 * advances them one frame per Tick. Pluck renders a whole note at once from a seeded Prng, so the
 * same seed gives the same note.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound.h"

namespace assetgen {

double MidiToHz(double note) {
    // Note 69 is 440 Hz, and each semitone multiplies by 2^(1/12), so note 60 gives about 261.63
    // Hz.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Phase runs over [0, 1) and advances by hz / kSampleRate each sample; at 110 Hz that is about
// 0.0025.
Saw::Saw(double hz, double phase) : phase_(phase), increment_(hz / kSampleRate) {}

float Saw::Next() {
    const double t = phase_;
    const double dt = increment_;
    double value = 2.0 * t - 1.0;
    // Within one sample on either side of the wrap, a polynomial residual is subtracted to soften
    // the jump from 1 to -1.
    if (t < dt) {
        const double x = t / dt;
        value -= x + x - x * x - 1.0;
    } else if (t > 1.0 - dt) {
        const double x = (t - 1.0) / dt;
        value -= x * x + x + x + 1.0;
    }
    phase_ += dt;
    if (phase_ >= 1.0) {
        phase_ -= 1.0;
    }
    return static_cast<float>(value);
}

void Svf::Set(double cutoffHz, double q) {
    // The cutoff is held between 10 Hz and 0.45 of the sample rate, where tan stays finite. Until
    // Set is called the coefficients are zero, so low and band stay at zero and high passes the
    // input through.
    const double cutoff = std::clamp(cutoffHz, 10.0, 0.45 * kSampleRate);
    const double g = std::tan(std::numbers::pi * cutoff / kSampleRate);
    k_ = 1.0 / q;
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

Svf::Outputs Svf::Tick(double input) {
    const double v3 = input - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, v1, input - k_ * v1 - v2};
}

std::vector<float> Pluck(double hz, int frames, double decaySeconds, double brightness,
                         Prng& random) {
    const double period = kSampleRate / hz;
    // The two-point average in the loop adds half a sample of delay.
    const double delay = period - 0.5;
    // This is the loop gain per period. Over decaySeconds the string makes hz * decaySeconds
    // trips, and loss raised to that count is 10^-3, or -60 dB.
    const double loss = std::pow(10.0, -3.0 / (hz * decaySeconds));
    // At 220 Hz the period is 200.45 frames, so the ring holds 204 samples while back reaches at
    // most whole + 2 = 201.
    const auto size = static_cast<std::size_t>(period) + 4;
    std::vector<double> ring(size, 0.0);

    // The strike: a period of noise, darker for a softer touch, with its DC removed so the
    // string does not settle off centre.
    const auto strikeLength = static_cast<int>(std::lround(period));
    std::vector<double> strike(static_cast<std::size_t>(strikeLength));
    double smooth = 0.0;
    double mean = 0.0;
    // Brightness 1 makes keep 0, which gives raw noise. Brightness 0 makes keep 0.85, a one-pole
    // low-pass of that noise.
    const double keep = 1.0 - (0.15 + 0.85 * brightness);
    for (double& s : strike) {
        smooth = keep * smooth + (1.0 - keep) * random.Bipolar();
        s = smooth;
        mean += s;
    }
    mean /= strikeLength;

    std::vector<float> out(static_cast<std::size_t>(frames));
    const auto whole = static_cast<std::size_t>(delay);
    const double fraction = delay - static_cast<double>(whole);
    std::size_t write = 0;
    auto back = [&](std::size_t steps) {
        return ring[write >= steps ? write - steps : write + size - steps];
    };
    for (int n = 0; n < frames; ++n) {
        // d0 reads the ring delay samples back and d1 reads one sample further. Their average sits
        // at delay + 0.5, exactly one period.
        const double d0 = back(whole) * (1.0 - fraction) + back(whole + 1) * fraction;
        const double d1 = back(whole + 1) * (1.0 - fraction) + back(whole + 2) * fraction;
        const double excite = n < strikeLength ? strike[static_cast<std::size_t>(n)] - mean : 0.0;
        const double y = excite + loss * 0.5 * (d0 + d1);
        ring[write] = y;
        if (++write == size) {
            write = 0;
        }
        out[static_cast<std::size_t>(n)] = static_cast<float>(y);
    }
    return out;
}

namespace {

// Freeverb's tunings at 44.1 kHz; the right channel's lines are a little longer for width.
constexpr int kCombLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassLengths[] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;

}  // namespace

Reverb::Reverb(double roomSize, double damping)
    : feedback_(static_cast<float>(roomSize)), damping_(static_cast<float>(damping)) {
    for (int side = 0; side < 2; ++side) {
        for (int length : kCombLengths) {
            combs_[side].push_back(
                {std::vector<float>(static_cast<std::size_t>(length + side * kStereoSpread)), 0,
                 0.0f});
        }
        for (int length : kAllpassLengths) {
            allpasses_[side].push_back(
                {std::vector<float>(static_cast<std::size_t>(length + side * kStereoSpread)), 0});
        }
    }
}

float Reverb::TickComb(Comb& comb, float input, float feedback, float damping) {
    const float out = comb.line[comb.at];
    // A one-pole low-pass inside the feedback path. Damping 0 passes the comb output unchanged,
    // while higher values weight the previous store more and dull the tail.
    comb.store = out * (1.0f - damping) + comb.store * damping;
    comb.line[comb.at] = input + comb.store * feedback;
    if (++comb.at == comb.line.size()) {
        comb.at = 0;
    }
    return out;
}

float Reverb::TickAllpass(Allpass& allpass, float input) {
    const float delayed = allpass.line[allpass.at];
    allpass.line[allpass.at] = input + delayed * 0.5f;
    if (++allpass.at == allpass.line.size()) {
        allpass.at = 0;
    }
    // The line keeps half of the value it delays, and the output is the delayed value minus the
    // input.
    return delayed - input;
}

void Reverb::Tick(float input, float& left, float& right) {
    float* outs[2] = {&left, &right};
    // Each side sums its eight combs in parallel, then runs that sum through its four allpasses in
    // series.
    const float scaled = input * 0.015f;
    for (int side = 0; side < 2; ++side) {
        float sum = 0.0f;
        for (Comb& comb : combs_[side]) {
            sum += TickComb(comb, scaled, feedback_, damping_);
        }
        for (Allpass& allpass : allpasses_[side]) {
            sum = TickAllpass(allpass, sum);
        }
        *outs[side] = sum;
    }
}

}  // namespace assetgen
