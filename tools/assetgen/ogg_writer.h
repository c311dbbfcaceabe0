// Ogg Vorbis encoding of a stereo buffer, the same bytes for the same samples on every run.
#pragma once

#include <filesystem>

#include "sound.h"

namespace assetgen {

// `quality` is libvorbis's VBR quality (-0.1 .. 1). The stream serial number is fixed by the
// caller instead of drawn at random, which keeps the file reproducible. Throws
// std::runtime_error when encoding or writing fails.
void WriteOggVorbis(const std::filesystem::path& path, const StereoBuffer& sound, float quality,
                    int serial);

}  // namespace assetgen
