// The game's video module: WebM files made with FFmpeg's libraries (VP9 through libvpx, Vorbis
// through libvorbis), and the game's Ogg Vorbis sounds decoded with libvorbisfile. Built as a
// module of its own and opened with dlopen (see video_module.h), so that only an export maps them.
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/video_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The buffer starts zeroed, so the text is always terminated. An example result is "cannot encode:
// " followed by FFmpeg's description of the code.
std::string AvError(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Sized for the game's picture: about 5 Mb/s of VP9 keeps the balls' edges and the HUD's text
// sharp; the quality floor keeps still scenes from spending bits for nothing.
constexpr std::int64_t kVideoBitRate = 5'000'000;
constexpr int kVideoQuality = 24;
constexpr std::int64_t kSoundBitRate = 160'000;
// A key frame every four seconds, so that a player can seek in the video.
constexpr int kKeyFrameTicks = 85 * 4;
// The 64 KiB buffer handed to the I/O context; the muxer's bytes reach Write in chunks of up to
// this size.
constexpr int kIoBufferBytes = 1 << 16;

// One WebM muxer with two streams: VP9 pictures converted from RGBA by swscale, and Vorbis sound
// built from per-channel queues. Open must succeed before any other call. Write and Seek are the
// muxer's only way to fd_, and a failed write keeps its errno, so Check reports the system's
// reason ahead of the library's code.
class WebmEncoder final : public VideoEncoder {
public:
    // The FFmpeg free functions accept null pointers, so an encoder whose Open stopped partway can
    // still be destroyed. The fd is not closed, because the encoder does not own it.
    ~WebmEncoder() override {
        sws_freeContext(scaler_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        av_packet_free(&packet_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        if (format_ != nullptr) {
            avformat_free_context(format_);
        }
        if (io_ != nullptr) {
            // The I/O context may have replaced the buffer it was given, so its current buffer is
            // the one to free.
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    bool Open(int fd, const VideoFormat& f, std::string& error) {
        fd_ = fd;
        format_ = avformat_alloc_context();
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
        // When only one of the two allocations fails, av_free of null does nothing, and a format_
        // that was allocated is freed by the destructor.
        if (format_ == nullptr || buffer == nullptr) {
            av_free(buffer);
            error = "out of memory";
            return false;
        }
        // Write flag 1 with no read callback. `this` comes back as `self` in Write and Seek, and
        // Seek lets the muxer go back and fill in sizes and the index.
        io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, Write, Seek);
        if (io_ == nullptr) {
            // The context was not made, so the buffer is still ours to free; once io_ exists, it
            // owns the buffer.
            av_free(buffer);
            error = "out of memory";
            return false;
        }
        format_->pb = io_;
        // Null when this FFmpeg has no WebM muxer; the check comes first at the return, before
        // OpenVideo reads oformat's flags.
        format_->oformat = av_guess_format("webm", nullptr, nullptr);
        // No library versions, times or random identifiers: the same game makes the same file.
        format_->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
        // The video stream is made first, so it is stream 0 and sound is stream 1. The header is
        // written only after both codecs are open, because it needs their parameters. Evaluation
        // stops at the first failure, whose reason is then in error.
        return format_->oformat != nullptr && OpenVideo(f, error) && OpenAudio(f, error) &&
               WriteHeader(error);
    }

    bool AddFrame(const std::uint8_t* rgba, std::string& error) override {
        // The encoder may still hold a reference to the previous frame's planes; this gives the
        // frame its own buffers before they are overwritten.
        if (av_frame_make_writable(picture_) < 0) {
            error = "out of memory";
            return false;
        }
        // Bytes per RGBA row, 3200 for a width of 800.
        const int stride = video_->width * 4;
        sws_scale(scaler_, &rgba, &stride, 0, video_->height, picture_->data, picture_->linesize);
        // One time-base unit per frame: frame n is shown at n ticks, that is n × 14037 / 1193181
        // seconds.
        picture_->pts = videoPts_++;
        return Encode(video_, videoStream_, picture_, error);
    }

    // The Vorbis encoder takes planar float, so the interleaved pairs are split into two queues.
    // samples must hold 2 × frames floats: for frames = 3 they are L0 R0 L1 R1 L2 R2.
    bool AddSound(const float* samples, std::size_t frames, std::string& error) override {
        for (std::size_t i = 0; i < frames; ++i) {
            left_.push_back(samples[2 * i]);
            right_.push_back(samples[2 * i + 1]);
        }
        // Only whole encoder frames are sent here; the remainder waits for more sound or for
        // Finish.
        return SendSound(false, error);
    }

    bool Finish(std::string& error) override {
        // First the queued rest of the sound, then a null frame to each encoder, which makes it
        // drain its held packets before the trailer is written.
        if (!SendSound(true, error) || !Encode(video_, videoStream_, nullptr, error) ||
            !Encode(audio_, audioStream_, nullptr, error)) {
            return false;
        }
        const int rc = av_write_trailer(format_);
        // The flush pushes the muxer's buffered bytes through Write, so a failure there sets
        // writeErrno_ before Check looks at it.
        avio_flush(io_);
        return Check(rc, "cannot finish the video", error);
    }

private:
    // Loops because write may take fewer bytes than asked and EINTR only interrupts it. A write
    // that takes nothing is recorded as ENOSPC, and Check then reports it with the system's words.
    static int Write(void* self, std::uint8_t* data, int size) {
        auto* encoder = static_cast<WebmEncoder*>(self);
        while (size > 0) {
            const ssize_t n = ::write(encoder->fd_, data, static_cast<std::size_t>(size));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                encoder->writeErrno_ = n < 0 ? errno : ENOSPC;
                return AVERROR(encoder->writeErrno_);
            }
            data += n;
            size -= static_cast<int>(n);
        }
        return 0;
    }

    static std::int64_t Seek(void* self, std::int64_t offset, int whence) {
        auto* encoder = static_cast<WebmEncoder*>(self);
        // AVSEEK_SIZE asks for the file's size rather than a move, and fstat answers it.
        if (whence == AVSEEK_SIZE) {
            struct stat info {};
            return ::fstat(encoder->fd_, &info) == 0 ? info.st_size : AVERROR(errno);
        }
        // The AVSEEK_FORCE bit means nothing to lseek, so it is masked off; SEEK_SET, SEEK_CUR and
        // SEEK_END pass through.
        const off_t at = ::lseek(encoder->fd_, offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }

    // A failed write is reported with the system's own words ("No space left on device").
    bool Check(int rc, const char* what, std::string& error) const {
        // writeErrno_ is never cleared, so after one failed write every later Check fails with
        // that same reason.
        if (writeErrno_ != 0) {
            error = std::string("cannot write the video: ") + std::strerror(writeErrno_);
            return false;
        }
        if (rc < 0) {
            error = AvError(what, rc);
            return false;
        }
        return true;
    }

    bool OpenVideo(const VideoFormat& f, std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libvpx-vp9");
        if (codec == nullptr) {
            error = "this FFmpeg has no VP9 encoder (libvpx-vp9)";
            return false;
        }
        video_ = avcodec_alloc_context3(codec);
        // The stream belongs to format_ and is freed with it.
        videoStream_ = avformat_new_stream(format_, nullptr);
        picture_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (video_ == nullptr || videoStream_ == nullptr || picture_ == nullptr ||
            packet_ == nullptr) {
            error = "out of memory";
            return false;
        }
        video_->width = f.width;
        video_->height = f.height;
        video_->time_base = AVRational{f.timeBaseNum, f.timeBaseDen};
        // The inverse of the time base: 1193181 / 14037 ≈ 85.0026 frames a second, one per tick.
        video_->framerate = AVRational{f.timeBaseDen, f.timeBaseNum};
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        // Tags the YUV data as BT.601-style matrix with limited range. No colour details are
        // passed to the scaler, so these tags describe swscale's default conversion.
        video_->colorspace = AVCOL_SPC_BT470BG;
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->gop_size = kKeyFrameTicks;
        video_->bit_rate = kVideoBitRate;
        video_->thread_count = 2;
        video_->flags |= AV_CODEC_FLAG_BITEXACT;
        // When the container asks for global headers, the codec puts its setup data in the stream
        // parameters rather than in the packets.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // Realtime settings: several times faster than the good-quality ones at this size, which
        // an export needs to beat the game's own pace on two cores.
        av_opt_set(video_->priv_data, "deadline", "realtime", 0);
        // cpu-used 8 trades quality for speed, and lag-in-frames 0 keeps the encoder from holding
        // frames back for look-ahead, so packets follow their frames closely.
        av_opt_set_int(video_->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(video_->priv_data, "row-mt", 1, 0);
        av_opt_set_int(video_->priv_data, "tile-columns", 1, 0);
        av_opt_set_int(video_->priv_data, "lag-in-frames", 0, 0);
        av_opt_set_int(video_->priv_data, "crf", kVideoQuality, 0);
        // Opening fills in the codec's setup data, so the stream parameters are copied only after
        // it.
        int rc = avcodec_open2(video_, codec, nullptr);
        if (rc < 0) {
            error = AvError("cannot set up the VP9 encoder", rc);
            return false;
        }
        avcodec_parameters_from_context(videoStream_->codecpar, video_);
        // Only a request: writing the header may pick the container's own time base, which is why
        // Encode rescales each packet.
        videoStream_->time_base = video_->time_base;
        videoStream_->avg_frame_rate = video_->framerate;
        picture_->format = video_->pix_fmt;
        picture_->width = f.width;
        picture_->height = f.height;
        // The planes are allocated once here; AddFrame reallocates them only when the encoder
        // still shares them.
        rc = av_frame_get_buffer(picture_, 0);
        // The same size in and out, so only the pixel format changes, from RGBA to YUV 4:2:0.
        scaler_ = sws_getContext(f.width, f.height, AV_PIX_FMT_RGBA, f.width, f.height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (rc < 0 || scaler_ == nullptr) {
            error = "cannot set up the picture conversion";
            return false;
        }
        return true;
    }

    bool OpenAudio(const VideoFormat& f, std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
        if (codec == nullptr) {
            error = "this FFmpeg has no Vorbis encoder (libvorbis)";
            return false;
        }
        audio_ = avcodec_alloc_context3(codec);
        audioStream_ = avformat_new_stream(format_, nullptr);
        sound_ = av_frame_alloc();
        if (audio_ == nullptr || audioStream_ == nullptr || sound_ == nullptr) {
            error = "out of memory";
            return false;
        }
        audio_->sample_rate = f.sampleRate;
        audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // pts then counts samples: at 44100 Hz a 1024-sample frame advances it by 1024.
        audio_->time_base = AVRational{1, f.sampleRate};
        audio_->bit_rate = kSoundBitRate;
        audio_->flags |= AV_CODEC_FLAG_BITEXACT;
        // The default two-channel layout is stereo, so in planar float data[0] is left and data[1]
        // is right, as SendSound fills them.
        av_channel_layout_default(&audio_->ch_layout, 2);
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        const int rc = avcodec_open2(audio_, codec, nullptr);
        if (rc < 0) {
            error = AvError("cannot set up the Vorbis encoder", rc);
            return false;
        }
        avcodec_parameters_from_context(audioStream_->codecpar, audio_);
        audioStream_->time_base = audio_->time_base;
        // A frame_size of 0 means the encoder sets no size; 1024 samples are then the chunk
        // SendSound uses.
        frameSize_ = audio_->frame_size > 0 ? audio_->frame_size : 1024;
        return true;
    }

    bool WriteHeader(std::string& error) {
        const int rc = avformat_write_header(format_, nullptr);
        return Check(rc, "cannot start the video", error);
    }

    // Whole encoder frames of sound; at the end the rest, padded with silence where the encoder
    // needs full frames.
    bool SendSound(bool last, std::string& error) {
        std::size_t used = 0;
        const auto size = static_cast<std::size_t>(frameSize_);
        // used never passes the queue's length, so the subtraction cannot wrap. Example with a
        // size of 1024 and 2500 queued: two frames go out and 452 samples wait; with last set, a
        // third frame carries those 452.
        while (left_.size() - used >= size || (last && left_.size() > used)) {
            const std::size_t count = std::min(size, left_.size() - used);
            const bool shortOk =
                (audio_->codec->capabilities &
                 (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
            av_frame_unref(sound_);
            sound_->format = audio_->sample_fmt;
            sound_->sample_rate = audio_->sample_rate;
            // Without either capability the short last frame is sent at full size, so its tail is
            // padding.
            sound_->nb_samples = static_cast<int>(shortOk ? count : size);
            av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
            if (av_frame_get_buffer(sound_, 0) < 0) {
                error = "out of memory";
                return false;
            }
            auto* l = reinterpret_cast<float*>(sound_->data[0]);
            auto* r = reinterpret_cast<float*>(sound_->data[1]);
            // Zeros first, then the real samples over them, so any padding past count is silence.
            std::fill_n(l, sound_->nb_samples, 0.0f);
            std::fill_n(r, sound_->nb_samples, 0.0f);
            std::copy_n(left_.begin() + static_cast<std::ptrdiff_t>(used), count, l);
            std::copy_n(right_.begin() + static_cast<std::ptrdiff_t>(used), count, r);
            sound_->pts = audioPts_;
            // Advances by nb_samples, padding included, so the silence takes its place in the
            // stream's time.
            audioPts_ += sound_->nb_samples;
            used += count;
            if (!Encode(audio_, audioStream_, sound_, error)) {
                return false;
            }
        }
        // The consumed samples are removed once, after the loop, rather than after each frame.
        left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(used));
        right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(used));
        return true;
    }

    // Sends one frame, or null to start draining, then writes every packet the encoder has ready.
    // EAGAIN means it wants more input, and EOF means draining is complete. packet_ serves both
    // streams, because the interleaving write takes over each packet's data and leaves it blank.
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0) {
            error = AvError("cannot encode", rc);
            return false;
        }
        for (;;) {
            rc = avcodec_receive_packet(codec, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                error = AvError("cannot encode", rc);
                return false;
            }
            // From codec to stream time base: a video pts of 85 ticks is about 1.000 s, which is
            // 1000 in a 1/1000 base.
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            rc = av_interleaved_write_frame(format_, packet_);
            if (!Check(rc, "cannot write the video", error)) {
                return false;
            }
        }
    }

    // The caller's descriptor; the encoder writes and seeks on it but never closes it.
    int fd_ = -1;
    // Set by a failing Write and never cleared.
    int writeErrno_ = 0;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::int64_t videoPts_ = 0;
    std::int64_t audioPts_ = 0;
    int frameSize_ = 1024;
    // Sound queued per channel and not yet sent to the encoder.
    std::vector<float> left_;
    std::vector<float> right_;
};

// libvorbisfile reads through these from the bytes already in memory.
struct Memory {
    // The caller's bytes; they must outlive the OggVorbis_File that reads them, and `at` stays
    // within their size.
    const std::string* bytes;
    std::size_t at = 0;
};

std::size_t ReadMemory(void* into, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    // Clamped to what is left: asking for 4096 items of size 1 with 1000 bytes remaining copies
    // 1000.
    const std::size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(into, m->bytes->data() + m->at, n);
    m->at += n;
    // A count of whole items, as fread returns; a size of 0 avoids a division by zero.
    return size == 0 ? 0 : n / size;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(source);
    const auto size = static_cast<ogg_int64_t>(m->bytes->size());
    // The origin for each whence: SEEK_END counts from the size, so SEEK_END with -100 on 5000
    // bytes lands at 4900.
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at)
                                                  : size;
    // A target before the start or past the end is refused with -1, and the position is left as it
    // was.
    if (base + offset < 0 || base + offset > size) {
        return -1;
    }
    m->at = static_cast<std::size_t>(base + offset);
    return 0;
}

long TellMemory(void* source) {
    return static_cast<long>(static_cast<Memory*>(source)->at);
}

// Holds no state of its own: it hands out encoders and decodes sounds.
class FfmpegVideoModule final : public VideoModule {
public:
    std::unique_ptr<VideoEncoder> OpenEncoder(int fd, const VideoFormat& format,
                                              std::string& error) override {
        auto encoder = std::make_unique<WebmEncoder>();
        if (!encoder->Open(fd, format, error)) {
            return nullptr;
        }
        return encoder;
    }

    bool DecodeSound(const std::string& bytes, int sampleRate, std::vector<float>& samples,
                     std::string& error) override {
        Memory memory{&bytes};
        OggVorbis_File file;
        // There is no close callback, because the bytes belong to the caller and there is nothing
        // to close.
        const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
        if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) {
            error = "not an Ogg Vorbis sound";
            return false;
        }
        const vorbis_info* info = ov_info(&file, -1);
        // There is no resampling here: the file's rate must equal the one asked for, and only one
        // or two channels are taken.
        if (info->rate != sampleRate || info->channels < 1 || info->channels > 2) {
            error = "a sound of " + std::to_string(info->channels) + " channels at " +
                    std::to_string(info->rate) + " Hz, not stereo or mono at " +
                    std::to_string(sampleRate) + " Hz";
            ov_clear(&file);
            return false;
        }
        samples.clear();
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            // Returns samples per channel, up to 4096, with pcm[channel][i] pointing into the
            // decoder's own buffers.
            const long n = ov_read_float(&file, &pcm, 4096, &section);
            // A hole is a gap in the data; decoding goes on past it.
            if (n == OV_HOLE) {
                continue;
            }
            if (n < 0) {
                error = "the sound is corrupt";
                ov_clear(&file);
                return false;
            }
            if (n == 0) {
                break;
            }
            for (long i = 0; i < n; ++i) {
                samples.push_back(pcm[0][i]);
                // The last channel: index 1 for stereo, and index 0 again for mono, which spreads
                // a mono sound on both sides.
                samples.push_back(pcm[info->channels - 1][i]);
            }
        }
        ov_clear(&file);
        return true;
    }
};

}  // namespace

// extern "C" keeps the name unmangled and default visibility exports it, so dlsym can find it. The
// raw pointer it returns is wrapped in a unique_ptr by LoadVideoModule.
extern "C" __attribute__((visibility("default"))) VideoModule* beadsnake_open_video_v1() {
    // The libraries' own chatter (versions, queue notes) is not for the player; every failure is
    // reported by the game, once, with its reason.
    av_log_set_level(AV_LOG_QUIET);
    return new FfmpegVideoModule();
}

// Ties the exported function's name to the constant the loader looks up; changing one without the
// other fails the build.
static_assert(std::string_view(kOpenVideoModuleSymbol) == "beadsnake_open_video_v1");
// Checks at compile time that the entry point's type matches OpenVideoModuleFunction.
[[maybe_unused]] constexpr OpenVideoModuleFunction kEntryPointType = &beadsnake_open_video_v1;
