/*
 * Renders the game's looping music into one stereo buffer, kMusicFrames long. RenderMusic builds a
 * chord list from a fixed four-section form, and each voice renders its notes and adds them into
 * its own LoopBus. The lead, drums, arpeggio and pads also feed mono send buses for the echo and
 * the reverb. Every bus wraps writes that run past the end back onto the start, and the echo,
 * reverb and pad filter run twice over the loop through RunLooped, so their tails wrap too. One
 * Prng is passed by reference through the voices, so the order of calls in RenderMusic decides
 * which draws each voice receives.
 */
#include "music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "prng.h"
#include "synth.h"

namespace assetgen {

namespace {

// Beat length in seconds, taken from the frame count, so note lengths in seconds and the start
// frames from BeatToFrame agree.
constexpr double kBeatSeconds = static_cast<double>(kMusicBeatFrames) / kSampleRate;
constexpr int kBeatsPerBar = 4;
constexpr int kBarsPerSection = 8;

// Rounds to the nearest frame, so fractional beats such as the 0.08-beat hat swing or a 2.75 kick
// land on whole samples.
long BeatToFrame(double beat) {
    return std::lround(beat * kMusicBeatFrames);
}

// Every voice writes into buses as long as the loop; whatever rings past the end is added
// back onto the start, so the loop's seam sounds like any other moment of it.
class LoopBus {
public:
    LoopBus() : buffer(kMusicFrames) {}

    // Adds the sound in at start, reduced modulo the loop, so a start at or past the end lands
    // near the top. Each frame that reaches the end restarts at 0, so a sound longer than the loop
    // overlaps itself. Writes are summed, never replaced.
    void AddStereo(long start, const StereoBuffer& sound) {
        auto at = static_cast<std::size_t>(start) % kMusicFrames;
        for (std::size_t i = 0; i < sound.Frames(); ++i) {
            buffer.left[at] += sound.left[i];
            buffer.right[at] += sound.right[i];
            if (++at == kMusicFrames) {
                at = 0;
            }
        }
    }

    // Mono version of AddStereo: gain is applied first, then one constant pair of pan gains for
    // the whole sound.
    void AddMono(long start, const std::vector<float>& sound, float gain, double pan) {
        const PanGains g = Pan(pan);
        auto at = static_cast<std::size_t>(start) % kMusicFrames;
        for (float sample : sound) {
            const float s = sample * gain;
            buffer.left[at] += s * g.left;
            buffer.right[at] += s * g.right;
            if (++at == kMusicFrames) {
                at = 0;
            }
        }
    }

    StereoBuffer buffer;
};

// Mono accumulator that feeds an effect. It keeps the same wrap-around rule as LoopBus, so effect
// input that spills past the end also starts the loop.
class SendBus {
public:
    SendBus() : samples(kMusicFrames) {}

    void AddMono(long start, const std::vector<float>& sound, float gain) {
        auto at = static_cast<std::size_t>(start) % kMusicFrames;
        for (float sample : sound) {
            samples[at] += sample * gain;
            if (++at == kMusicFrames) {
                at = 0;
            }
        }
    }

    std::vector<float> samples;
};

// Runs a stateful effect over the loop twice and keeps only the second pass: the state it
// carries over the end is what the start hears on every repeat.
template <typename Step>
void RunLooped(Step step) {
    // The step runs 2 × kMusicFrames times, and i restarts at 0 on the second pass. Steps must
    // read their input on both passes but write output only when keep is true.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < kMusicFrames; ++i) {
            step(i, pass == 1);
        }
    }
}

// ----- The score -----------------------------------------------------------------------

struct Chord {
    // Absolute position from the loop's start, in beats; beats is the chord's length.
    double beat;
    double beats;
    int bass;
    std::vector<int> pad;
};

struct BarChord {
    int bass;
    std::vector<int> pad;
};

// A minor: i - VI - III - VII, then on through iv to a dominant that leans back to the top.
const std::array<BarChord, 8> kVerse = {{
    {45, {57, 60, 64, 67, 71}},  // Am9
    {41, {53, 57, 60, 64, 67}},  // Fmaj9
    {48, {55, 60, 62, 64, 67}},  // Cadd9
    {43, {55, 59, 62, 64, 67}},  // G6
    {45, {57, 60, 64, 67, 71}},  // Am9
    {41, {53, 57, 60, 64, 67}},  // Fmaj9
    {50, {53, 57, 62, 64, 69}},  // Dm(add9)
    {40, {}},                    // E7sus4 then E7, below
}};

const std::array<BarChord, 8> kBridge = {{
    {41, {53, 57, 60, 64, 67}},  // Fmaj9
    {43, {55, 59, 62, 64, 67}},  // G6
    {40, {55, 59, 62, 66}},      // Em9
    {45, {55, 57, 60, 64}},      // Am7
    {50, {53, 57, 60, 64}},      // Dm9
    {43, {53, 55, 60, 62}},      // G7sus4
    {48, {55, 59, 62, 64}},      // Cmaj9
    {40, {}},                    // E7sus4 then E7
}};

// The verse's chords without the tune, the verse with it, the bridge, and the verse again
// with its tune varied.
enum class Section { kIntro, kVerse, kBridge, kReprise };
constexpr std::array<Section, 4> kForm = {Section::kIntro, Section::kVerse, Section::kBridge,
                                          Section::kReprise};

// The intro, verse and reprise all take kVerse, and only the bridge takes kBridge. A bar with an
// empty pad becomes two half-bar chords on bass 40. Since each table has exactly one such bar, the
// result holds 4 × 9 = 36 chords, and every chord has pad notes.
std::vector<Chord> Harmony() {
    std::vector<Chord> chords;
    for (std::size_t s = 0; s < kForm.size(); ++s) {
        const auto& bars = kForm[s] == Section::kBridge ? kBridge : kVerse;
        for (int b = 0; b < kBarsPerSection; ++b) {
            // For example, bridge section s = 2, bar 3: (2 × 8 + 3) × 4 = beat 76.
            const double beat = (static_cast<double>(s) * kBarsPerSection + b) * kBeatsPerBar;
            const BarChord& c = bars[static_cast<std::size_t>(b)];
            if (!c.pad.empty()) {
                chords.push_back({beat, 4.0, c.bass, c.pad});
                continue;
            }
            chords.push_back({beat, 2.0, 40, {57, 59, 62, 64}});        // E7sus4
            chords.push_back({beat + 2.0, 2.0, 40, {56, 59, 62, 64}});  // E7
        }
    }
    // The last chord lets go a beat early, so the loop's first bar starts from a breath.
    chords.back().beats = 1.0;
    return chords;
}

// A note's beat is its section's first beat + bar × 4 + eighth × 0.5. For example, {2, 2, 2, 79}
// in the verse starts at 32 + 8 + 1 = beat 41 and lasts one beat.
struct Note {
    int bar;     // within the phrase
    int eighth;  // start, in eighths of the bar
    int length;  // in eighths
    int midi;
};

// One bar a line.
// clang-format off
const std::vector<Note> kTune = {
    {0, 0, 3, 76}, {0, 3, 1, 74}, {0, 4, 2, 72}, {0, 6, 1, 71}, {0, 7, 1, 72},
    {1, 0, 3, 69}, {1, 3, 1, 72}, {1, 4, 3, 77}, {1, 7, 1, 76},
    {2, 0, 2, 76}, {2, 2, 2, 79}, {2, 4, 2, 76}, {2, 6, 2, 74},
    {3, 0, 4, 74}, {3, 4, 2, 71}, {3, 6, 2, 67},
    {4, 0, 3, 76}, {4, 3, 1, 74}, {4, 4, 2, 72}, {4, 6, 2, 76},
    {5, 0, 3, 81}, {5, 3, 1, 79}, {5, 4, 2, 77}, {5, 6, 2, 76},
    {6, 0, 2, 77}, {6, 2, 2, 76}, {6, 4, 2, 74}, {6, 6, 2, 72},
    {7, 0, 4, 71}, {7, 4, 2, 68}, {7, 6, 2, 71},
};

// Same layout as kTune, played only in the bridge section.
const std::vector<Note> kBridgeTune = {
    {0, 0, 2, 81}, {0, 2, 4, 84}, {0, 6, 2, 81},
    {1, 0, 4, 83}, {1, 4, 2, 79}, {1, 6, 2, 74},
    {2, 0, 2, 76}, {2, 2, 2, 79}, {2, 4, 4, 83},
    {3, 0, 6, 81}, {3, 6, 2, 76},
    {4, 0, 2, 77}, {4, 2, 2, 81}, {4, 4, 2, 84}, {4, 6, 2, 81},
    {5, 0, 4, 79}, {5, 4, 2, 77}, {5, 6, 2, 74},
    {6, 0, 2, 76}, {6, 2, 2, 79}, {6, 4, 2, 83}, {6, 6, 2, 84},
    {7, 0, 4, 83}, {7, 4, 4, 80},
};

// The verse tune again, its second half turned downward to come home; its last note ends
// half a beat before the loop does.
const std::vector<Note> kRepriseTune = [] {
    // Keeps bars 0–3 of kTune and appends new bars 4–7. kTune is defined above in this file, so it
    // is already built when this lambda runs at static initialisation.
    std::vector<Note> notes;
    for (const Note& n : kTune) {
        if (n.bar < 4) {
            notes.push_back(n);
        }
    }
    const std::vector<Note> ending = {
        {4, 0, 2, 81}, {4, 2, 2, 79}, {4, 4, 2, 76}, {4, 6, 2, 72},
        {5, 0, 3, 77}, {5, 3, 1, 76}, {5, 4, 2, 72}, {5, 6, 2, 69},
        {6, 0, 2, 74}, {6, 2, 2, 77}, {6, 4, 2, 81}, {6, 6, 1, 79}, {6, 7, 1, 77},
        {7, 0, 4, 76}, {7, 4, 2, 74}, {7, 6, 1, 71},
    };
    notes.insert(notes.end(), ending.begin(), ending.end());
    return notes;
}();
// clang-format on

// ----- The voices ----------------------------------------------------------------------

// Slow, wide chords: three detuned saws a note, spread across the stereo field.
void PlayPads(const std::vector<Chord>& chords, LoopBus& pads, Prng& random) {
    // The envelope is a raised-cosine rise over kAttack, a hold for the chord's length, then a
    // linear release that is squared for a softer tail. Release runs past the chord's end and
    // overlaps the next chord. The final pad's tail wraps onto the loop's start through AddStereo.
    constexpr double kAttack = 0.3;
    constexpr double kRelease = 0.7;
    constexpr std::array<double, 3> kDetuneCents = {-7.0, 0.0, 7.0};
    constexpr std::array<double, 3> kPans = {-0.7, 0.0, 0.7};
    constexpr double kLevel = 0.034;
    for (const Chord& chord : chords) {
        const double held = chord.beats * kBeatSeconds;
        // Only the shortened final chord, one beat long, is under two beats, so its tail is 0.5 s
        // instead of 0.7 s.
        const double release = chord.beats < 2.0 ? 0.5 : kRelease;
        const auto frames = static_cast<std::size_t>((held + release) * kSampleRate);
        std::vector<float> envelope(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            double e = 1.0;
            if (t < kAttack) {
                e = 0.5 - 0.5 * std::cos(std::numbers::pi * t / kAttack);
            } else if (t > held) {
                e = std::max(0.0, 1.0 - (t - held) / release);
                e *= e;
            }
            // The pad level is folded into the envelope, so each saw sample needs only one
            // multiply.
            envelope[i] = static_cast<float>(e * kLevel);
        }
        StereoBuffer sound(frames);
        for (int note : chord.pad) {
            // Detune is passed as a fractional MIDI note: 57 becomes 56.93, 57 and 57.07 across
            // the three saws, panned left, centre and right. Each saw draws one random.Uniform()
            // as its second argument.
            for (std::size_t v = 0; v < kDetuneCents.size(); ++v) {
                Saw saw(MidiToHz(note + kDetuneCents[v] / 100.0), random.Uniform());
                const PanGains pan = Pan(kPans[v]);
                for (std::size_t i = 0; i < frames; ++i) {
                    const float s = saw.Next() * envelope[i];
                    sound.left[i] += s * pan.left;
                    sound.right[i] += s * pan.right;
                }
            }
        }
        pads.AddStereo(BeatToFrame(chord.beat), sound);
    }
}

// A soft low-pass breathing over eight bars; eight bars divide the loop, so it meets itself.
void FilterPads(LoopBus& pads) {
    // The cutoff is recomputed only every 32 frames. It follows a cosine with a period of one
    // section: 650 Hz at i = 0, 1750 Hz half a section in, and back to 650 Hz. The filtered buffer
    // replaces the bus, and RenderMusic must call this before it copies the pads into the reverb
    // send.
    Svf left, right;
    StereoBuffer out(kMusicFrames);
    const double period = static_cast<double>(kBarsPerSection) * kBeatsPerBar * kMusicBeatFrames;
    RunLooped([&](std::size_t i, bool keep) {
        if (i % 32 == 0) {
            const double sweep = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / period);
            const double cutoff = 650.0 + 1100.0 * sweep;
            left.Set(cutoff, 0.8);
            right.Set(cutoff, 0.8);
        }
        const double l = left.Tick(pads.buffer.left[i]).low;
        const double r = right.Tick(pads.buffer.right[i]).low;
        if (keep) {
            out.left[i] = static_cast<float>(l);
            out.right[i] = static_cast<float>(r);
        }
    });
    pads.buffer = std::move(out);
}

// Mixes a sine, a triangle and a Saw at the same pitch through a low-pass whose cutoff decays from
// 1760 Hz toward 260 Hz (70 ms time constant), reset every 16 frames. There is a 4 ms attack, then
// a linear 50 ms release after seconds.
std::vector<float> BassNote(double hz, double seconds) {
    constexpr double kRelease = 0.05;
    const auto frames = static_cast<std::size_t>((seconds + kRelease) * kSampleRate);
    std::vector<float> sound(frames);
    Saw saw(hz, 0.0);
    Svf filter;
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        if (i % 16 == 0) {
            filter.Set(260.0 + 1500.0 * std::exp(-t / 0.07), 0.9);
        }
        // The triangle uses the phase before it advances: it is +1 at phase 0 and −1 at phase 0.5.
        const double triangle = 4.0 * std::abs(phase - 0.5) - 1.0;
        const double sine = std::sin(2.0 * std::numbers::pi * phase);
        phase += hz / kSampleRate;
        phase -= std::floor(phase);
        const double raw = 0.55 * sine + 0.35 * triangle + 0.3 * saw.Next();
        double envelope = std::min(1.0, t / 0.004);
        if (t > seconds) {
            envelope *= std::max(0.0, 1.0 - (t - seconds) / kRelease);
        }
        sound[i] = static_cast<float>(filter.Tick(raw).low * envelope);
    }
    return sound;
}

// Each hit goes to the chord whose span [offset, offset + beats) holds its beat, so split bars
// change bass on beat 2. For example, in a groove bar the E7sus4 (0–2) takes the hits at 0.0 and
// 1.5, and the E7 takes 2.0 (an octave up), 2.5 and 3.5 (a fifth up). The final one-beat chord,
// [2, 3), drops the 3.5 hit. The note's position comes from the bar's start plus the hit's beat,
// not from the chord's beat.
void PlayBass(const std::vector<Chord>& chords, LoopBus& bass) {
    struct Hit {
        double beat;
        double beats;
        int interval;
    };
    // The intro holds the root; later sections push an offbeat groove with an octave jump.
    const std::vector<Hit> held = {{0.0, 3.4, 0}, {3.5, 0.45, 0}};
    const std::vector<Hit> groove = {
        {0.0, 0.9, 0}, {1.5, 0.42, 0}, {2.0, 0.42, 12}, {2.5, 0.9, 0}, {3.5, 0.42, 7}};
    for (const Chord& chord : chords) {
        const int bar = static_cast<int>(chord.beat) / kBeatsPerBar;
        const bool intro = bar < kBarsPerSection;
        const double offset = chord.beat - bar * kBeatsPerBar;
        for (const Hit& hit : intro ? held : groove) {
            if (hit.beat < offset || hit.beat >= offset + chord.beats) {
                continue;
            }
            const std::vector<float> note =
                BassNote(MidiToHz(chord.bass + hit.interval), hit.beats * kBeatSeconds);
            bass.AddMono(BeatToFrame(bar * kBeatsPerBar + hit.beat), note, 0.3f, 0.0);
        }
    }
}

// A sine sweeping from 156 Hz down to 46 Hz, with a 1.5 ms attack and a 200 ms decay. The last
// factor ramps linearly to zero over the final 50 ms, so the 0.45 s buffer ends silent. PlayDrums
// renders it once and reuses it for every kick.
std::vector<float> Kick() {
    const auto frames = static_cast<std::size_t>(0.45 * kSampleRate);
    std::vector<float> sound(frames);
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double hz = 46.0 + 110.0 * std::exp(-t / 0.03);
        phase += hz / kSampleRate;
        const double envelope =
            std::min(1.0, t / 0.0015) * std::exp(-t / 0.2) * std::min(1.0, (0.45 - t) / 0.05);
        sound[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * phase) * envelope);
    }
    return sound;
}

// Band-passed noise around 1.9 kHz over a pitched body falling from 200 Hz to 160 Hz. It is
// rendered for each hit from the shared generator, so no two snares share their noise.
std::vector<float> Snare(Prng& random) {
    const auto frames = static_cast<std::size_t>(0.35 * kSampleRate);
    std::vector<float> sound(frames);
    Svf band;
    band.Set(1900.0, 0.8);
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double noise = band.Tick(random.Bipolar()).band * std::exp(-t / 0.075);
        phase += (160.0 + 40.0 * std::exp(-t / 0.02)) / kSampleRate;
        const double body = 0.5 * std::sin(2.0 * std::numbers::pi * phase) * std::exp(-t / 0.045);
        const double envelope = std::min(1.0, t / 0.001) * std::min(1.0, (0.35 - t) / 0.05);
        sound[i] = static_cast<float>((1.6 * noise + body) * envelope);
    }
    return sound;
}

// The length is six decay constants: 0.132 s for a closed hat (0.022) and 0.54 s for an open one
// (0.09). The noise passes through two 7 kHz high-pass stages in series, and the last 10 ms fade
// to zero.
std::vector<float> Hat(Prng& random, double decay) {
    const double seconds = decay * 6.0;
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<float> sound(frames);
    Svf first, second;
    first.Set(7000.0, 0.7);
    second.Set(7000.0, 0.7);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double noise = second.Tick(first.Tick(random.Bipolar()).high).high;
        const double envelope =
            std::min(1.0, t / 0.0008) * std::exp(-t / decay) * std::min(1.0, (seconds - t) / 0.01);
        sound[i] = static_cast<float>(noise * envelope);
    }
    return sound;
}

// The intro's first eight bars have kicks on 0 and 2.5, no snare and quieter hats. Later bars have
// kicks on 0 and 2, plus 2.75 on every fourth bar (bars 11, 15, …). The last bar adds snares on
// 3.5 and 3.75. Only snares strictly after beat 3 play at 0.1, so that fill is softer while the
// beat-3 snare stays at 0.16.
void PlayDrums(LoopBus& drums, SendBus& reverb, Prng& random) {
    const std::vector<float> kick = Kick();
    constexpr int kBars = kMusicBars;
    for (int bar = 0; bar < kBars; ++bar) {
        const bool intro = bar < kBarsPerSection;
        const bool last = bar == kBars - 1;
        const double start = bar * kBeatsPerBar;
        std::vector<double> kicks =
            intro ? std::vector<double>{0.0, 2.5} : std::vector<double>{0.0, 2.0};
        if (!intro && bar % 4 == 3) {
            kicks.push_back(2.75);
        }
        for (double k : kicks) {
            drums.AddMono(BeatToFrame(start + k), kick, 0.42f, 0.0);
        }
        if (!intro) {
            std::vector<double> snares = {1.0, 3.0};
            if (last) {
                snares.insert(snares.end(), {3.5, 3.75});
            }
            for (double s : snares) {
                const std::vector<float> snare = Snare(random);
                const float level = s > 3.0 ? 0.1f : 0.16f;
                drums.AddMono(BeatToFrame(start + s), snare, level, -0.1);
                reverb.AddMono(BeatToFrame(start + s), snare, level * 0.5f);
            }
        }
        // Eighths with a light swing on the offbeats; an open hat closes every other bar.
        for (int e = 0; e < 8; ++e) {
            const bool offbeat = e % 2 == 1;
            const bool open = offbeat && e == 7 && bar % 2 == 1;
            // Offbeat eighths are pushed 0.08 beat late, and the downbeat eighths are the softer
            // ones (0.55). Each hat draws its accent and then its noise from the generator, in
            // that order.
            const double beat = start + e * 0.5 + (offbeat ? 0.08 : 0.0);
            const double accent = (offbeat ? 1.0 : 0.55) * random.Range(0.85, 1.0);
            const float level = static_cast<float>(accent * (intro ? 0.045 : 0.07));
            drums.AddMono(BeatToFrame(beat), Hat(random, open ? 0.09 : 0.022), level, 0.35);
        }
    }
}

// A plucked note with a quiet sustained partner, faded out after it is let go.
std::vector<float> PluckedNote(double hz, double seconds, double decay, double brightness,
                               double body, Prng& random) {
    // Pluck gives the string sound. A triangle at the same pitch, scaled by body, swells in over
    // 40 ms beside it. After seconds, a half-cosine fades everything to zero over kRelease. With
    // body 0, as the arpeggio passes, only the pluck is left.
    constexpr double kRelease = 0.12;
    const auto frames = static_cast<int>((seconds + kRelease) * kSampleRate);
    std::vector<float> sound = Pluck(hz, frames, decay, brightness, random);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        phase += hz / kSampleRate;
        phase -= std::floor(phase);
        const double triangle = 4.0 * std::abs(phase - 0.5) - 1.0;
        const double swell = std::min(1.0, t / 0.04);
        // A few milliseconds of attack round off the strike's noise peaks.
        double envelope = std::min(1.0, t / 0.003);
        if (t > seconds) {
            envelope *=
                0.5 + 0.5 * std::cos(std::numbers::pi * std::min(1.0, (t - seconds) / kRelease));
        }
        auto& s = sound[static_cast<std::size_t>(i)];
        s = static_cast<float>((s + body * triangle * swell) * envelope);
    }
    return sound;
}

// The continue inside the switch skips to the next section, so the intro has no tune. Notes on
// eighths 0 and 4 (beats 1 and 3) get full velocity and others 0.82, each times a random 0.92–1.0.
// Each note goes dry to the lead bus, at half level to the echo and at 0.35 to the reverb.
void PlayTune(LoopBus& lead, SendBus& echo, SendBus& reverb, Prng& random) {
    for (std::size_t s = 0; s < kForm.size(); ++s) {
        const std::vector<Note>* tune = nullptr;
        switch (kForm[s]) {
            case Section::kIntro:
                continue;
            case Section::kVerse:
                tune = &kTune;
                break;
            case Section::kBridge:
                tune = &kBridgeTune;
                break;
            case Section::kReprise:
                tune = &kRepriseTune;
                break;
        }
        const double sectionBeat = static_cast<double>(s) * kBarsPerSection * kBeatsPerBar;
        for (const Note& n : *tune) {
            const double beat = sectionBeat + n.bar * kBeatsPerBar + n.eighth * 0.5;
            const double seconds = n.length * 0.5 * kBeatSeconds;
            const double velocity = (n.eighth % 4 == 0 ? 1.0 : 0.82) * random.Range(0.92, 1.0);
            const std::vector<float> note =
                PluckedNote(MidiToHz(n.midi), seconds, 1.6, 0.4, 0.06, random);
            const auto level = static_cast<float>(0.8 * velocity);
            lead.AddMono(BeatToFrame(beat), note, level, -0.1);
            echo.AddMono(BeatToFrame(beat), note, level * 0.5f);
            reverb.AddMono(BeatToFrame(beat), note, level * 0.35f);
        }
    }
}

// Sixteenth-note broken chords, up and down, under the intro and the bridge.
void PlayArpeggio(const std::vector<Chord>& chords, LoopBus& arp, SendBus& reverb, Prng& random) {
    // Sixteenths walk the sorted chord tones an octave up; kShape restarts with each chord. The
    // index is reduced modulo the chord size, so a four-note chord turns the shape's 4 back into
    // 0, giving 0 1 2 3 0 3 2 1. Harmony never yields an empty pad, so the modulo never divides by
    // zero.
    constexpr std::array<int, 8> kShape = {0, 1, 2, 3, 4, 3, 2, 1};
    for (const Chord& chord : chords) {
        const int bar = static_cast<int>(chord.beat) / kBeatsPerBar;
        const Section section = kForm[static_cast<std::size_t>(bar / kBarsPerSection)];
        if (section != Section::kIntro && section != Section::kBridge) {
            continue;
        }
        std::vector<int> notes = chord.pad;
        std::sort(notes.begin(), notes.end());
        const float level = section == Section::kIntro ? 0.4f : 0.25f;
        // A four-beat chord gives 16 steps, and a two-beat E chord gives 8.
        const int steps = static_cast<int>(chord.beats * 4);
        for (int step = 0; step < steps; ++step) {
            const int index = kShape[static_cast<std::size_t>(step) % kShape.size()] %
                              static_cast<int>(notes.size());
            const double beat = chord.beat + step * 0.25;
            const double accent = step % 4 == 0 ? 1.0 : 0.7;
            const std::vector<float> note = PluckedNote(
                MidiToHz(notes[static_cast<std::size_t>(index)] + 12), 0.22, 0.7, 0.3, 0.0, random);
            const auto gain = static_cast<float>(level * accent);
            arp.AddMono(BeatToFrame(beat), note, gain, step % 2 == 0 ? -0.45 : 0.45);
            reverb.AddMono(BeatToFrame(beat), note, gain * 0.6f);
        }
    }
}

// ----- Effects and mix -----------------------------------------------------------------

// Ping-pong echo a dotted eighth behind, darkened on every repeat.
StereoBuffer Echo(const SendBus& send) {
    // The output is wet only, since the dry lead is already on its own bus. Input enters the left
    // line only. After 0.75 beat it comes out on the left, and a one-pole low-pass (0.35) of it
    // feeds the right line. It comes out on the right at 1.5 beats, then returns to the left at
    // 0.42 gain, filtered once more, at 2.25 beats.
    const auto delay = static_cast<std::size_t>(0.75 * kMusicBeatFrames);
    std::vector<float> lineLeft(delay), lineRight(delay);
    std::size_t at = 0;
    double toneLeft = 0.0, toneRight = 0.0;
    StereoBuffer out(kMusicFrames);
    RunLooped([&](std::size_t i, bool keep) {
        const float fromLeft = lineLeft[at];
        const float fromRight = lineRight[at];
        toneLeft += 0.35 * (fromRight - toneLeft);
        toneRight += 0.35 * (fromLeft - toneRight);
        lineLeft[at] = send.samples[i] + static_cast<float>(0.42 * toneLeft);
        lineRight[at] = static_cast<float>(toneRight);
        at = (at + 1) % delay;
        if (keep) {
            out.left[i] = fromLeft;
            out.right[i] = fromRight;
        }
    });
    return out;
}

// The reverb takes the mono send and fills l and r on each tick; only the second pass is kept.
StereoBuffer Reverberate(const SendBus& send) {
    Reverb reverb(0.84, 0.3);
    StereoBuffer out(kMusicFrames);
    RunLooped([&](std::size_t i, bool keep) {
        float l = 0.0f, r = 0.0f;
        reverb.Tick(send.samples[i], l, r);
        if (keep) {
            out.left[i] = l;
            out.right[i] = r;
        }
    });
    return out;
}

}  // namespace

StereoBuffer RenderMusic() {
    // One generator serves pads, drums, tune and arpeggio in this call order. Moving a Play call
    // changes every later voice's random draws.
    Prng random(0x7E1A1A21E);
    const std::vector<Chord> chords = Harmony();

    LoopBus pads, bass, drums, lead, arp;
    SendBus echoSend, reverbSend;
    PlayPads(chords, pads, random);
    FilterPads(pads);
    for (std::size_t i = 0; i < kMusicFrames; ++i) {
        // The reverb hears the pads after FilterPads, folded to mono at 0.25 per side.
        reverbSend.samples[i] += 0.25f * (pads.buffer.left[i] + pads.buffer.right[i]);
    }
    PlayBass(chords, bass);
    PlayDrums(drums, reverbSend, random);
    PlayTune(lead, echoSend, reverbSend, random);
    PlayArpeggio(chords, arp, reverbSend, random);
    // Both effects read the sends only after every voice has finished writing to them.
    const StereoBuffer echo = Echo(echoSend);
    const StereoBuffer wet = Reverberate(reverbSend);

    // Dry buses are summed at unity, with the echo at 0.8 and the reverb return at 3.0.
    // ScaleToPeak then sets the overall level.
    StereoBuffer mix(kMusicFrames);
    for (std::size_t i = 0; i < kMusicFrames; ++i) {
        mix.left[i] = pads.buffer.left[i] + bass.buffer.left[i] + drums.buffer.left[i] +
                      lead.buffer.left[i] + arp.buffer.left[i] + 0.8f * echo.left[i] +
                      3.0f * wet.left[i];
        mix.right[i] = pads.buffer.right[i] + bass.buffer.right[i] + drums.buffer.right[i] +
                       lead.buffer.right[i] + arp.buffer.right[i] + 0.8f * echo.right[i] +
                       3.0f * wet.right[i];
    }
    // Quiet enough to sit under the effects, with room for the encoder's small overshoots.
    ScaleToPeak(mix, -3.5);
    return mix;
}

}  // namespace assetgen
