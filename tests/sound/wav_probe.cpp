// Measures what the listening test recorded from the sound server. Times are in seconds from the
// start of the recording; levels in dB of full scale, over both channels.
//   wav_probe onset REC FROM [THRESHOLD_DB]   first 10 ms window from FROM on louder than the
//                                             threshold (-60 unless given); "none" if there is none
//   wav_probe last REC FROM TO [THRESHOLD_DB]  end of the last such window in [FROM, TO)
//   wav_probe start REC FROM                   first sample from FROM on above a quarter of the
//                                             marker tone's peak, to the sample; "none" if none
//   wav_probe rms REC FROM TO                  level of the recording over [FROM, TO)
//   wav_probe rms-ogg FILE FROM TO             level of a decoded Ogg Vorbis file over [FROM, TO)
//   wav_probe tone OUT.wav                     writes a 50 ms 1 kHz marker tone at -12 dB
//   wav_probe loop-ogg OUT.ogg                 writes a 1 s music loop for the seam check: a 441 Hz
//                                             tone at half scale, a whole number of periods long
//   wav_probe steps REC FROM TO                largest step between neighbouring samples of a
//                                             channel over [FROM, TO), as a fraction of full scale
//   wav_probe steps-ogg FILE                   the same over a decoded Ogg Vorbis file played as a
//                                             loop: its own steps and the one from its end to its
//                                             start, "STEP SEAM_STEP"
//   wav_probe quietest REC FROM TO             level of the quietest 10 ms window in [FROM, TO)
//   wav_probe effects REC DATA_DIR EVENTS       finds each effect the game was to play, given as
//                                             lines "TIME SLOT TICK" (TIME in the recording),
//                                             by its own waveform; prints for each
//                                             "TICK SLOT LATENCY_MS MATCH LEVEL" (see FindEffects)
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ogg_writer.h"

namespace {

// Interleaved samples scaled to -1..1.
struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;

    std::size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
    std::size_t FrameAt(double seconds) const {
        const double frame = std::max(0.0, seconds) * rate;
        return std::min(Frames(), static_cast<std::size_t>(frame));
    }
};

std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A recorder stopped by a signal leaves the size fields unset, so the data runs to the file's end.
bool ReadWav(const char* file, Sound& sound) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    int bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = Le32(&bytes[at + 4]);
        const unsigned char* body = &bytes[at + 8];
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
            sound.channels = body[2] | (body[3] << 8);
            sound.rate = static_cast<int>(Le32(body + 4));
            bits = body[14] | (body[15] << 8);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            if (bits != 16 || sound.channels < 1 || sound.rate < 1) {
                return false;
            }
            for (std::size_t i = at + 8; i + 1 < bytes.size(); i += 2) {
                const auto v = static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8));
                sound.samples.push_back(static_cast<float>(v) / 32768.0f);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

bool ReadOgg(const char* file, Sound& sound) {
    OggVorbis_File vf;
    if (ov_fopen(file, &vf) != 0) {
        return false;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    sound.rate = static_cast<int>(info->rate);
    sound.channels = info->channels;
    std::vector<char> buffer(1 << 14);
    int section = 0;
    for (;;) {
        const long got =
            ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section);
        if (got <= 0) {
            break;
        }
        for (long i = 0; i + 1 < got; i += 2) {
            std::int16_t v = 0;
            std::memcpy(&v, &buffer[i], 2);
            sound.samples.push_back(static_cast<float>(v) / 32768.0f);
        }
    }
    ov_clear(&vf);
    return true;
}

double Db(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -200.0;
}

double Rms(const Sound& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from * s.channels; i < to * s.channels; ++i) {
        sum += static_cast<double>(s.samples[i]) * s.samples[i];
    }
    const std::size_t n = (to - from) * s.channels;
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Start frames of the 10 ms windows in [from, to) louder than the threshold.
std::vector<std::size_t> LoudWindows(const Sound& s, double from, double to, double thresholdDb) {
    std::vector<std::size_t> loud;
    const std::size_t window = static_cast<std::size_t>(s.rate / 100);
    for (std::size_t f = s.FrameAt(from); f + window <= s.FrameAt(to); f += window) {
        if (Db(Rms(s, f, f + window)) > thresholdDb) {
            loud.push_back(f);
        }
    }
    return loud;
}

struct Effect {
    double due = 0.0;  // when its tick was due, in the recording
    int slot = 0;
    long tick = 0;
    std::size_t at = 0;  // the frame it was found to start on
};

double Dot(const float* a, const float* b, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += static_cast<double>(a[i]) * b[i];
    }
    return sum;
}

// Each effect is looked for from 10 ms before its tick to 150 ms after, where its sound matches
// best (normalised correlation over the first 100 ms, where the effects start sharply), and is
// then taken out of the recording at the level the game plays it, full scale: an effect that
// overlaps another, even the same sound in the same frame, is found in what is left. Effects of
// one sound start in the order they were asked for, so their starts are handed out in that order.
// Then each is measured on its own, with the others taken out: MATCH is the normalised
// correlation of the recording with the effect's whole waveform (1: nothing else sounds there; the
// music under it lowers it) and LEVEL the effect's gain in the recording (1: as the file).
int FindEffects(const Sound& rec, const std::string& dataDir, const char* eventsFile) {
    std::vector<Sound> sounds(4);
    for (int slot = 1; slot <= 3; ++slot) {
        const std::string file = dataDir + "/ball" + std::to_string(slot) + ".ogg";
        if (!ReadOgg(file.c_str(), sounds[slot]) || sounds[slot].rate != rec.rate ||
            sounds[slot].channels != rec.channels) {
            std::cerr << "wav_probe: " << file << " cannot be read or is not in the recording's "
                      << "format\n";
            return 2;
        }
    }
    std::vector<Effect> effects;
    std::ifstream in(eventsFile);
    for (Effect e; in >> e.due >> e.slot >> e.tick;) {
        if (e.slot < 1 || e.slot > 3) {
            std::cerr << "wav_probe: no effect " << e.slot << "\n";
            return 2;
        }
        effects.push_back(e);
    }
    const std::size_t ch = static_cast<std::size_t>(rec.channels);
    std::vector<float> left = rec.samples;  // what is not yet explained by a found effect
    for (Effect& e : effects) {
        const std::vector<float>& wave = sounds[e.slot].samples;
        const std::size_t head =
            std::min(wave.size(), ch * static_cast<std::size_t>(rec.rate / 10));
        const double headEnergy = Dot(wave.data(), wave.data(), head);
        const std::size_t last = std::min(rec.FrameAt(e.due + 0.15), rec.Frames() - head / ch);
        double best = -2.0;
        e.at = rec.FrameAt(e.due - 0.01);
        for (std::size_t f = e.at; f <= last; ++f) {
            const float* seg = &left[f * ch];
            const double energy = Dot(seg, seg, head);
            const double match =
                energy > 0.0 ? Dot(seg, wave.data(), head) / std::sqrt(energy * headEnergy) : 0.0;
            if (match > best) {
                best = match;
                e.at = f;
            }
        }
        for (std::size_t i = 0; i < wave.size() && e.at * ch + i < left.size(); ++i) {
            left[e.at * ch + i] -= wave[i];
        }
    }
    for (int slot = 1; slot <= 3; ++slot) {
        std::vector<std::size_t> starts;
        for (const Effect& e : effects) {
            if (e.slot == slot) {
                starts.push_back(e.at);
            }
        }
        std::sort(starts.begin(), starts.end());
        auto next = starts.begin();
        for (Effect& e : effects) {
            if (e.slot == slot) {
                e.at = *next++;
            }
        }
    }
    for (const Effect& e : effects) {
        const std::vector<float>& wave = sounds[e.slot].samples;
        const std::size_t n = std::min(wave.size(), left.size() - e.at * ch);
        std::vector<float> alone(left.begin() + static_cast<std::ptrdiff_t>(e.at * ch),
                                 left.begin() + static_cast<std::ptrdiff_t>(e.at * ch + n));
        for (std::size_t i = 0; i < n; ++i) {
            alone[i] += wave[i];
        }
        const double waveEnergy = Dot(wave.data(), wave.data(), n);
        const double cross = Dot(alone.data(), wave.data(), n);
        const double aloneEnergy = Dot(alone.data(), alone.data(), n);
        const double match = aloneEnergy > 0.0 ? cross / std::sqrt(aloneEnergy * waveEnergy) : 0.0;
        const double latency = (static_cast<double>(e.at) / rec.rate - e.due) * 1000.0;
        std::printf("%ld %d %.1f %.3f %.3f\n", e.tick, e.slot, latency, match, cross / waveEnergy);
    }
    return 0;
}

int WriteLoop(const char* file) {
    constexpr int kRate = 44100;
    assetgen::StereoBuffer loop(kRate);
    for (int i = 0; i < kRate; ++i) {
        const auto v = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * i / 100.0));
        loop.left[static_cast<std::size_t>(i)] = v;
        loop.right[static_cast<std::size_t>(i)] = v;
    }
    try {
        assetgen::WriteOggVorbis(file, loop, 0.6f, 1);
    } catch (const std::exception& e) {
        std::cerr << "wav_probe: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

float LargestStep(const Sound& s, std::size_t from, std::size_t to) {
    float largest = 0.0f;
    for (std::size_t f = from + 1; f < to; ++f) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(s.channels); ++c) {
            largest = std::max(largest, std::abs(s.samples[f * s.channels + c] -
                                                 s.samples[(f - 1) * s.channels + c]));
        }
    }
    return largest;
}

int WriteTone(const char* file) {
    constexpr int kRate = 44100;
    constexpr int kFrames = kRate / 20;
    std::vector<unsigned char> out;
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    const auto put16 = [&](unsigned v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(36 + kFrames * 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(2);
    put32(kRate);
    put32(kRate * 4);
    put16(4);
    put16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(kFrames * 4);
    for (int i = 0; i < kFrames; ++i) {
        const double v = 0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate);
        const auto s = static_cast<std::int16_t>(std::lround(v * 32767.0));
        put16(static_cast<std::uint16_t>(s));
        put16(static_cast<std::uint16_t>(s));
    }
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "tone") {
        return WriteTone(argv[2]);
    }
    if (args.size() == 2 && args[0] == "loop-ogg") {
        return WriteLoop(argv[2]);
    }
    if (args.size() == 2 && args[0] == "steps-ogg") {
        Sound loop;
        if (!ReadOgg(argv[2], loop) || loop.Frames() < 2) {
            std::cerr << "wav_probe: cannot read " << args[1] << "\n";
            return 2;
        }
        float seam = 0.0f;
        for (std::size_t c = 0; c < static_cast<std::size_t>(loop.channels); ++c) {
            seam = std::max(seam, std::abs(loop.samples[c] -
                                           loop.samples[(loop.Frames() - 1) * loop.channels + c]));
        }
        std::printf("%.5f %.5f\n", LargestStep(loop, 0, loop.Frames()), seam);
        return 0;
    }
    if (args.size() < 3) {
        std::cerr << "wav_probe: wrong arguments\n";
        return 2;
    }
    Sound sound;
    const bool ogg = args[0] == "rms-ogg";
    if (!(ogg ? ReadOgg(argv[2], sound) : ReadWav(argv[2], sound))) {
        std::cerr << "wav_probe: cannot read " << args[1] << "\n";
        return 2;
    }
    if (args[0] == "effects" && args.size() == 4) {
        return FindEffects(sound, args[2], argv[4]);
    }
    const double from = std::stod(args[2]);
    if (args[0] == "start") {
        for (std::size_t i = sound.FrameAt(from) * sound.channels; i < sound.samples.size(); ++i) {
            if (std::abs(sound.samples[i]) > 0.25f / 4) {
                std::printf("%.5f\n", static_cast<double>(i / sound.channels) / sound.rate);
                return 0;
            }
        }
        std::printf("none\n");
        return 0;
    }
    if (args[0] == "onset") {
        const double threshold = args.size() > 3 ? std::stod(args[3]) : -60.0;
        const auto loud = LoudWindows(sound, from, 1e9, threshold);
        if (loud.empty()) {
            std::printf("none\n");
        } else {
            std::printf("%.3f\n", static_cast<double>(loud.front()) / sound.rate);
        }
        return 0;
    }
    if (args.size() < 4) {
        std::cerr << "wav_probe: wrong arguments\n";
        return 2;
    }
    const double to = std::stod(args[3]);
    if (args[0] == "last") {
        const double threshold = args.size() > 4 ? std::stod(args[4]) : -60.0;
        const auto loud = LoudWindows(sound, from, to, threshold);
        if (loud.empty()) {
            std::printf("none\n");
        } else {
            std::printf("%.3f\n", static_cast<double>(loud.back() + sound.rate / 100) / sound.rate);
        }
        return 0;
    }
    if (args[0] == "steps") {
        std::printf("%.5f\n", LargestStep(sound, sound.FrameAt(from), sound.FrameAt(to)));
        return 0;
    }
    if (args[0] == "quietest") {
        double quietest = std::numeric_limits<double>::infinity();
        const std::size_t window = static_cast<std::size_t>(sound.rate / 100);
        for (std::size_t f = sound.FrameAt(from); f + window <= sound.FrameAt(to); f += window) {
            quietest = std::min(quietest, Db(Rms(sound, f, f + window)));
        }
        std::printf("%.2f\n", std::isinf(quietest) ? Db(0.0) : quietest);
        return 0;
    }
    if (args[0] == "rms" || ogg) {
        std::printf("%.2f\n", Db(Rms(sound, sound.FrameAt(from), sound.FrameAt(to))));
        return 0;
    }
    std::cerr << "wav_probe: unknown command " << args[0] << "\n";
    return 2;
}
