// What the game and its video module share. The module carries FFmpeg's libraries, which are large
// and pull in many more; only an export maps them, through dlopen, as the sound module does for the
// sound libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The picture and sound of a video. The frame rate is one frame per time base.
struct VideoFormat {
    int width = 800;
    int height = 600;
    int timeBaseNum = 14037;
    int timeBaseDen = 1193181;
    int sampleRate = 44100;  // stereo
};

// Writes one WebM video, frames and sound each in order, into a file descriptor it does not own
// (the file must be seekable: the sizes and the index are written last).
class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // Tightly packed RGBA, width * height * 4 bytes.
    virtual bool AddFrame(const std::uint8_t* rgba, std::string& error) = 0;
    // Interleaved stereo samples from -1 to 1; any number at a time.
    virtual bool AddSound(const float* samples, std::size_t frames, std::string& error) = 0;
    // Drains the encoders and writes the file's end. Nothing may be added afterwards.
    virtual bool Finish(std::string& error) = 0;
};

class VideoModule {
public:
    virtual ~VideoModule() = default;
    // Null, with a reason, when the encoders cannot be set up.
    virtual std::unique_ptr<VideoEncoder> OpenEncoder(int fd, const VideoFormat& format,
                                                      std::string& error) = 0;
    // An Ogg Vorbis file's bytes as interleaved stereo at `sampleRate`; false with a reason when
    // it is not such a sound (a mono file is spread on both sides).
    virtual bool DecodeSound(const std::string& bytes, int sampleRate, std::vector<float>& samples,
                             std::string& error) = 0;
};

// As the sound module's entry point: the name carries the interface's version, raised with any
// change to the classes above.
using OpenVideoModuleFunction = VideoModule* (*)();
inline constexpr const char* kOpenVideoModuleSymbol = "beadsnake_open_video_v1";

// Loads the module from beside the program or its installed library folder. Null, with a reason,
// when it is missing or cannot be used.
std::unique_ptr<VideoModule> LoadVideoModule(std::string& error);
