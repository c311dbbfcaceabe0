// Small synthesis parts for the music and effects: oscillators, filters, plucked strings, reverb.
#pragma once

#include <vector>

#include "prng.h"

namespace assetgen {

double MidiToHz(double note);

// A sawtooth with polyBLEP corrections, so pads stay free of aliasing hiss.
class Saw {
public:
    Saw(double hz, double phase);
    float Next();

private:
    double phase_;
    double increment_;
};

// Topology-preserving state-variable filter (Zavalishin): stable under fast cutoff changes.
class Svf {
public:
    struct Outputs {
        double low;
        double band;
        double high;
    };

    void Set(double cutoffHz, double q);
    Outputs Tick(double input);

private:
    double a1_ = 0.0;
    double a2_ = 0.0;
    double a3_ = 0.0;
    double k_ = 1.0;
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

// Karplus-Strong plucked string: `decaySeconds` to fall 60 dB; `brightness` 0..1 shapes the
// noise that strikes the string.
std::vector<float> Pluck(double hz, int frames, double decaySeconds, double brightness,
                         Prng& random);

// A Schroeder-Moorer reverb in the manner of Freeverb: parallel damped combs, then allpasses.
class Reverb {
public:
    Reverb(double roomSize, double damping);
    // Mono in, stereo wet out.
    void Tick(float input, float& left, float& right);

private:
    struct Comb {
        std::vector<float> line;
        std::size_t at = 0;
        float store = 0.0f;
    };
    struct Allpass {
        std::vector<float> line;
        std::size_t at = 0;
    };

    static float TickComb(Comb& comb, float input, float feedback, float damping);
    static float TickAllpass(Allpass& allpass, float input);

    float feedback_;
    float damping_;
    std::vector<Comb> combs_[2];
    std::vector<Allpass> allpasses_[2];
};

}  // namespace assetgen
