#include "flow/export_video.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/file_names.h"
#include "flow/high_score.h"
#include "flow/safe_file.h"
#include "flow/session.h"
#include "flow/sound_track.h"
#include "platform/draw_kit.h"
#include "platform/keyboard.h"
#include "platform/log.h"
#include "platform/regular_file.h"
#include "platform/screen.h"
#include "platform/video_module.h"
#include "presentation/game_pictures.h"
#include "presentation/scene.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// Three seconds of the game-over screen at the tick rate.
constexpr int kGameOverFrames = 255;
constexpr std::size_t kFrameBytes =
    static_cast<std::size_t>(screen::kCanvasWidth) * screen::kCanvasHeight * 4;
// The window and the terminal are told often enough to look alive, seldom enough to cost nothing:
// a present may wait for the screen's refresh.
constexpr auto kProgressEvery = std::chrono::milliseconds(125);

// The world's effect hook is a plain function pointer: what it needs is reached through these.
SoundTrack* track = nullptr;
std::int64_t currentFrame = 0;
std::vector<std::uint8_t> gameOverPicture;
bool gameOverDrawn = false;

void PlayEffectInTrack(int slot) {
    track->PlayEffect(slot, FirstSampleOfFrame(currentFrame));
}

// As the game's own game-over screen: drawn when the world ends the game, and held.
void DrawGameOver() {
    const BestScoreRecord record = ReadBestScore(session.files.highScore);
    gameOverPicture.resize(kFrameBytes);
    gameOverDrawn = screen::BeginCanvasFrame();
    if (gameOverDrawn) {
        DrawMessageScene(GameOverText(record.best));
        gameOverDrawn = screen::ReadCanvasFrame(gameOverPicture.data());
    }
    running = false;
}

bool LoadClip(VideoModule& module, const fs::path& file, std::vector<float>& samples) {
    std::string bytes;
    // The game's sounds are well under this; a larger file is not one of them.
    constexpr std::size_t kMaxSoundBytes = std::size_t{64} << 20;
    const FileProblem problem = ReadRegularFile(file, kMaxSoundBytes, bytes);
    std::string error;
    if (!problem.ok()) {
        error = problem.Describe();
    } else if (module.DecodeSound(bytes, kTrackSampleRate, samples, error)) {
        return true;
    }
    gamelog::Warning("sound " + PrintablePath(file) + " cannot be used (" + error +
                     "); the video is silent there");
    samples.clear();
    return false;
}

SoundTrack LoadTrack(VideoModule& module) {
    std::vector<float> music;
    LoadClip(module, session.files.dataDir / filename::kMusic, music);
    std::array<std::vector<float>, 3> effects;
    for (int slot = 1; slot <= filename::kEffectCount; ++slot) {
        LoadClip(module, session.files.dataDir / filename::Effect(slot), effects[slot - 1]);
    }
    return SoundTrack(std::move(music), std::move(effects));
}

// Refused before anything is made: a folder or a device in the output's place would only fail
// at the very end, and a device must never be replaced by a file.
bool CheckOutput(const fs::path& output, std::string& error) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(output, ec);
    if (fs::is_directory(status)) {
        error = PrintablePath(output) + " is a folder";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
        error = PrintablePath(output) + " is not a regular file";
        return false;
    }
    return true;
}

class Progress {
public:
    Progress(const fs::path& output, std::int64_t total)
        : name_(PrintablePath(output)), total_(total), terminal_(isatty(STDERR_FILENO) == 1) {}

    // False when the player asked to stop: Escape, the window's close button or a signal.
    bool Update(std::int64_t done) {
        const auto now = std::chrono::steady_clock::now();
        if (done < total_ && now - shown_ < kProgressEvery) {
            return true;
        }
        shown_ = now;
        screen::PumpEvents();
        bool escape = false;
        for (const keyboard::Press& press : keyboard::Presses()) {
            escape |= press.code == scancode::kEscape;
        }
        keyboard::ForgetPresses();
        if (escape || screen::CloseRequested()) {
            return false;
        }
        const int percent = static_cast<int>(done * 100 / total_);
        DrawWindow(percent);
        if (percent != percent_) {
            Print(percent);
        }
        return true;
    }

    void End() const {
        if (terminal_ && percent_ >= 0) {
            std::fputc('\n', stderr);
        }
    }

private:
    void DrawWindow(int percent) const {
        if (!screen::BeginFrame()) {
            return;
        }
        constexpr float kLeft = 100;
        constexpr float kTop = 290;
        constexpr float kWidth = 600;
        constexpr float kHeight = 20;
        kit::FillRect(kLeft - 2, kTop - 2, kWidth + 4, kHeight + 4, RgbaColor{1, 1, 1, 1});
        kit::FillRect(kLeft, kTop, kWidth, kHeight, RgbaColor{0, 0, 0, 1});
        kit::FillRect(kLeft, kTop, kWidth * static_cast<float>(percent) / 100.0f, kHeight,
                      RgbaColor{0.3f, 0.7f, 1.0f, 1});
        const std::string text =
            "Making the video: " + std::to_string(percent) + "%   (Escape cancels)";
        hudFont.Print(text, CentredStart(screen::kCanvasWidth, hudFont.MeasureWidth(text)), 250);
        screen::Present();
    }

    // On a terminal one line that counts up; elsewhere (a log) a line every tenth.
    void Print(int percent) {
        if (terminal_) {
            std::fprintf(stderr, "\rbeadsnake: exporting %s: %3d%%", name_.c_str(), percent);
        } else if (percent / 10 != percent_ / 10 || percent_ < 0) {
            std::fprintf(stderr, "beadsnake: exporting %s: %d%%\n", name_.c_str(), percent);
        }
        std::fflush(stderr);
        percent_ = percent;
    }

    std::string name_;
    std::int64_t total_;
    bool terminal_;
    int percent_ = -1;
    std::chrono::steady_clock::time_point shown_{};
};

// Encodes on a thread of its own, a few frames behind the drawing: the picture is drawn and read
// back on the main thread (it owns the OpenGL context) while the frames before it are converted
// and encoded, which on two cores nearly halves the export's time. The queue is short, so memory
// stays bounded whatever the game's length.
class EncodeThread {
public:
    explicit EncodeThread(VideoEncoder& encoder) : encoder_(encoder), thread_([this] { Run(); }) {}
    ~EncodeThread() { Close(); }
    EncodeThread(const EncodeThread&) = delete;
    EncodeThread& operator=(const EncodeThread&) = delete;

    // A buffer to fill with the next picture: a used one when there is one.
    std::vector<std::uint8_t> TakeBuffer() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) {
            return std::vector<std::uint8_t>(kFrameBytes);
        }
        std::vector<std::uint8_t> buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
    }

    // Waits while the queue is full; false once encoding has failed.
    bool Push(std::vector<std::uint8_t> picture, std::vector<float> sound) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < kQueued || failed_; });
        if (failed_) {
            return false;
        }
        queue_.push_back(Item{std::move(picture), std::move(sound)});
        changed_.notify_all();
        return true;
    }

    // Encodes what is queued and ends the thread; false with the first failure's reason.
    bool Finish(std::string& error) {
        Close();
        if (failed_) {
            error = error_;
        }
        return !failed_;
    }

private:
    static constexpr std::size_t kQueued = 3;
    struct Item {
        std::vector<std::uint8_t> picture;
        std::vector<float> sound;
    };

    void Close() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void Run() {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
                if (queue_.empty()) {
                    return;
                }
                item = std::move(queue_.front());
                queue_.pop_front();
            }
            std::string error;
            const bool ok = encoder_.AddFrame(item.picture.data(), error) &&
                            encoder_.AddSound(item.sound.data(), item.sound.size() / 2, error);
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(item.picture));
            if (!ok) {
                failed_ = true;
                error_ = error;
                queue_.clear();
                changed_.notify_all();
                return;
            }
            changed_.notify_all();
        }
    }

    VideoEncoder& encoder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<std::vector<std::uint8_t>> spare_;
    bool closing_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread thread_;  // last: it starts once everything it uses is made
};

// Hands one frame's picture and its span of sound to the encoder.
class Writer {
public:
    Writer(EncodeThread& encoder, SoundTrack& track) : encoder_(encoder), track_(track) {}

    bool Frame(std::vector<std::uint8_t> picture) {
        std::vector<float> sound;
        track_.Mix(FirstSampleOfFrame(frames_), FirstSampleOfFrame(frames_ + 1), sound);
        ++frames_;
        return encoder_.Push(std::move(picture), std::move(sound));
    }
    std::int64_t Frames() const { return frames_; }

private:
    EncodeThread& encoder_;
    SoundTrack& track_;
    std::int64_t frames_ = 0;
};

enum class Outcome { kDone, kFailed, kCancelled };

// The recorded ticks, one frame each, as the game draws them while a replay is watched.
Outcome WriteFrames(EncodeThread& encoder, Writer& writer, Progress& progress, std::int64_t total,
                    std::string& error) {
    const Replay& replay = *session.watched;
    for (std::uint32_t tick = 0; tick < replay.TickCount() && running; ++tick) {
        currentFrame = writer.Frames();
        // The game-over screen opens inside the tick that left the field, as in the game.
        if (BeginWorldTick(KeysOf(replay.steering[tick]))) {
            DrawGameOver();
        }
        EndWorldTick();
        std::vector<std::uint8_t> picture = encoder.TakeBuffer();
        if (!screen::BeginCanvasFrame()) {
            error = "cannot draw off the screen";
            return Outcome::kFailed;
        }
        DrawGameScene();
        if (!screen::ReadCanvasFrame(picture.data())) {
            error = "cannot read the frames back";
            return Outcome::kFailed;
        }
        // A failed encoding stops here; its reason comes with the encoder's finish.
        if (!writer.Frame(std::move(picture))) {
            return Outcome::kFailed;
        }
        if (!progress.Update(writer.Frames())) {
            return Outcome::kCancelled;
        }
    }
    // A game that ended by Escape shows its game-over screen after its last tick.
    if (running) {
        DrawGameOver();
    }
    if (!gameOverDrawn) {
        error = "cannot draw the game-over screen";
        return Outcome::kFailed;
    }
    for (int i = 0; i < kGameOverFrames; ++i) {
        std::vector<std::uint8_t> picture = encoder.TakeBuffer();
        picture = gameOverPicture;
        if (!writer.Frame(std::move(picture))) {
            return Outcome::kFailed;
        }
        if (!progress.Update(std::min(writer.Frames(), total))) {
            return Outcome::kCancelled;
        }
    }
    return Outcome::kDone;
}

int Fail(const std::string& message) {
    gamelog::Error("the video cannot be made: " + message);
    return 1;
}

int Export(const fs::path& output, StagedFile& file, VideoModule& module) {
    SoundTrack sound = LoadTrack(module);
    track = &sound;
    playEffectHook = PlayEffectInTrack;
    gameOverDrawn = false;

    std::string error;
    const VideoFormat format;
    std::unique_ptr<VideoEncoder> encoder = module.OpenEncoder(file.Descriptor(), format, error);
    if (!encoder) {
        return Fail(error);
    }
    const std::int64_t total = session.watched->TickCount() + kGameOverFrames;
    Progress progress(output, total);
    EncodeThread encoding(*encoder);
    Writer writer(encoding, sound);
    const Outcome outcome = WriteFrames(encoding, writer, progress, total, error);
    progress.End();
    const bool encoded = encoding.Finish(error);
    if (outcome == Outcome::kCancelled) {
        gamelog::Error("the export was cancelled; no video was written");
        return 1;
    }
    if (outcome == Outcome::kFailed || !encoded || !encoder->Finish(error) ||
        !file.Commit("the video", error)) {
        return Fail(error);
    }
    gamelog::Info("exported " + std::to_string(writer.Frames()) + " frames to " +
                  PrintablePath(output));
    std::fprintf(stderr, "beadsnake: the video is in %s\n", PrintablePath(output).c_str());
    return 0;
}

}  // namespace

int RunExport(const GameOptions& options, const fs::path& output) {
    ResetGame();
    session.options = options;
    session.exporting = true;
    if (!ReadWatchedGame()) {
        return 2;
    }
    std::string error;
    if (!CheckOutput(output, error)) {
        return Fail(error);
    }
    std::unique_ptr<VideoModule> module = LoadVideoModule(error);
    if (!module) {
        return Fail(error);
    }
    // A file too large for the limits set on the process must fail its write, not kill the
    // program with the partial file in place.
    std::signal(SIGXFSZ, SIG_IGN);
    StagedFile file;
    if (!file.Create(output, error)) {
        return Fail(error);
    }
    session.files = LocateGameFiles(options.dataDir);
    CreateStateFolder(session.files);
    gamelog::Open(session.files.log);
    int result = 1;
    if (InitGame()) {
        result = Export(output, file, *module);
    }
    ShutdownGame();
    gamelog::Close();
    return result;
}
