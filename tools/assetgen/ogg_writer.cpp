/*
 * Encodes a stereo buffer as Ogg Vorbis wholly in memory, then writes the bytes to disk in one
 * step. WriteOggVorbis runs a private Encoder in a fixed order. Construction sets up the libvorbis
 * and libogg state, WriteHeaders emits the header packets, and Encode feeds the samples and ends
 * the stream. Bytes then hands back the pages, which only Drain and Append produce.
 */
#include "ogg_writer.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "picture.h"

namespace assetgen {

namespace {

// Owns the libvorbis and libogg encoder state and releases it in the right order.
class Encoder {
public:
    Encoder(float quality, int serial) {
        vorbis_info_init(&info_);
        // Asks for two channels at kSampleRate. A destructor does not run when a constructor
        // throws, so the info struct is cleared by hand before the throw.
        if (vorbis_encode_init_vbr(&info_, 2, kSampleRate, quality) != 0) {
            vorbis_info_clear(&info_);
            throw std::runtime_error("libvorbis rejects the encoder settings");
        }
        vorbis_comment_init(&comment_);
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        ogg_stream_init(&stream_, serial);
    }
    ~Encoder() {
        // Teardown runs in the reverse order of setup, so each state is cleared before the one it
        // was built from.
        ogg_stream_clear(&stream_);
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void WriteHeaders() {
        ogg_packet identification, comments, codebooks;
        // The identification, comment and codebook packets must all enter the stream before any
        // audio packet, so this must be called before Encode.
        vorbis_analysis_headerout(&dsp_, &comment_, &identification, &comments, &codebooks);
        ogg_stream_packetin(&stream_, &identification);
        ogg_stream_packetin(&stream_, &comments);
        ogg_stream_packetin(&stream_, &codebooks);
        // The audio must start on a fresh page.
        ogg_page page;
        while (ogg_stream_flush(&stream_, &page) != 0) {
            Append(page);
        }
    }

    void Encode(const StereoBuffer& sound) {
        constexpr std::size_t kChunk = 4096;
        // Feeds at most 4096 frames at a time; for 10000 frames the chunks are 4096, 4096 and
        // 1808.
        for (std::size_t done = 0; done < sound.Frames(); done += kChunk) {
            const std::size_t count = std::min(kChunk, sound.Frames() - done);
            float** channels = vorbis_analysis_buffer(&dsp_, static_cast<int>(count));
            std::copy_n(sound.left.begin() + static_cast<std::ptrdiff_t>(done), count, channels[0]);
            std::copy_n(sound.right.begin() + static_cast<std::ptrdiff_t>(done), count,
                        channels[1]);
            vorbis_analysis_wrote(&dsp_, static_cast<int>(count));
            Drain();
        }
        // Writing zero frames marks the end of input, and the final Drain emits what is left. This
        // runs even for an empty buffer.
        vorbis_analysis_wrote(&dsp_, 0);
        Drain();
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Drain() {
        // Each complete block is analysed and handed to bitrate management, which may hold packets
        // back. Only the packets it releases go into the stream, and only full pages come out
        // here.
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) {
                ogg_stream_packetin(&stream_, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream_, &page) != 0) {
                    Append(page);
                }
            }
        }
        ogg_page page;
        // Once the end-of-stream packet is in, the last partial page would never fill, so it is
        // flushed out.
        if (ogg_stream_eos(&stream_) != 0) {
            while (ogg_stream_flush(&stream_, &page) != 0) {
                Append(page);
            }
        }
    }

    void Append(const ogg_page& page) {
        // A page in the file is its header bytes followed by its body bytes.
        bytes_.insert(bytes_.end(), page.header, page.header + page.header_len);
        bytes_.insert(bytes_.end(), page.body, page.body + page.body_len);
    }

    vorbis_info info_;
    vorbis_comment comment_;
    vorbis_dsp_state dsp_;
    vorbis_block block_;
    ogg_stream_state stream_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

void WriteOggVorbis(const std::filesystem::path& path, const StereoBuffer& sound, float quality,
                    int serial) {
    Encoder encoder(quality, serial);
    encoder.WriteHeaders();
    encoder.Encode(sound);
    WriteFileAtomically(path, encoder.Bytes().data(), encoder.Bytes().size());
}

}  // namespace assetgen
