// Measures what the listening test recorded from the sound server. Times are in seconds from the
// start of the recording; levels in dB of full scale, over both channels.
//   wav_probe onset REC FROM [THRESHOLD_DB]   first 10 ms window from FROM on louder than the
//                                             threshold (-60 unless given); "none" if there is none
//   wav_probe last REC FROM TO [THRESHOLD_DB]  end of the last such window in [FROM, TO)
//   wav_probe rms REC FROM TO                  level of the recording over [FROM, TO)
//   wav_probe rms-ogg FILE FROM TO             level of a decoded Ogg Vorbis file over [FROM, TO)
//   wav_probe tone OUT.wav                     writes a 50 ms 1 kHz marker tone at -12 dB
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
        const long got = ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1,
                                 &section);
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
    const double from = std::stod(args[2]);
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
    if (args[0] == "rms" || ogg) {
        std::printf("%.2f\n", Db(Rms(sound, sound.FrameAt(from), sound.FrameAt(to))));
        return 0;
    }
    std::cerr << "wav_probe: unknown command " << args[0] << "\n";
    return 2;
}
