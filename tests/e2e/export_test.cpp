// A kept game made into a video by the real program, checked with ffprobe and ffmpeg: its size,
// frames, rate and sound, its last frame against the game's own game-over screen; cancelling and
// outputs that cannot be written leave nothing behind.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include "game_harness.h"

namespace {

using e2e::Game;
using e2e::Picture;
using e2e::Shell;

// The shortest kept game: the test's cost is mostly its length.
const fs::path kReplay = fs::path(REPLAY_DIR) / "edge.replay";
constexpr int kReplayTicks = 777;
constexpr int kGameOverFrames = 255;

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string at -O2.
std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// One frame of the video, decoded to RGB.
Picture Frame(const fs::path& video, int index) {
    Picture p;
    p.width = 800;
    p.height = 600;
    const std::string command = "ffmpeg -v error -i " + Quoted(video) + " -vf 'select=eq(n\\," +
                                std::to_string(index) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        p.rgb.resize(800 * 600 * 3);
        p.rgb.resize(fread(p.rgb.data(), 1, p.rgb.size(), pipe));
        pclose(pipe);
    }
    return p;
}

double MeanDifference(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
        return 255;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    }
    return sum / static_cast<double>(a.rgb.size());
}

// Files in the folder apart from the game's log.
std::vector<std::string> Left(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "openlayer.log") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

class Export : public e2e::GameSession {};

TEST_F(Export, AKeptGameBecomesAVideoOfEveryTickThenTheGameOverScreen) {
    const fs::path video = workDir_ / "edge.webm";
    {
        Game game(workDir_, {"--replay", kReplay.string(), "--export", video.string()});
        ASSERT_TRUE(game.HasWindow()) << "the progress is shown in the game's window";
        ASSERT_EQ(game.WaitExit(300s), 0);
    }
    const std::string probe = "ffprobe -v error -of default=nw=1 " + Quoted(video);
    EXPECT_EQ(Shell(probe + " -select_streams v -show_entries stream=codec_name,width,height"),
              "codec_name=vp9\nwidth=800\nheight=600");
    EXPECT_EQ(Shell(probe + " -select_streams v -count_frames -show_entries stream=nb_read_frames"),
              "nb_read_frames=" + std::to_string(kReplayTicks + kGameOverFrames));
    // WebM keeps times in milliseconds: the rate read back is the tick rate to within that.
    const std::string rate = Shell(
        "ffprobe -v error -of csv=p=0 -select_streams v "
        "-show_entries stream=r_frame_rate " +
        Quoted(video));
    const auto slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    EXPECT_NEAR(std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1)),
                1193181.0 / 14037.0, 0.001);
    EXPECT_EQ(Shell(probe + " -select_streams a -show_entries stream=codec_name,channels"),
              "codec_name=vorbis\nchannels=2");
    // Not silence: the music plays from the start (at 50/255, some -20 dB at its loudest).
    const std::string loudest = Shell("ffmpeg -v info -i " + Quoted(video) +
                                      " -t 1 -af volumedetect -f null - 2>&1 | "
                                      "sed -n 's/.*max_volume: \\(-*[0-9.]*\\) dB.*/\\1/p'");
    ASSERT_FALSE(loudest.empty()) << "no sound track measured";
    EXPECT_GT(std::stod(loudest), -40.0);

    // The game's own game-over screen for the same game, watched in its window.
    Picture watched;
    {
        Game game(workDir_, {"--windowed", "--replay", kReplay.string()});
        ASSERT_TRUE(game.HasWindow());
        game.Press("Return");
        // In play every tick moves something; the game-over screen is the first still picture.
        Picture before = game.Shot("export_watched_game_over");
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_for(250ms);
            watched = game.Shot("export_watched_game_over");
            if (watched.width == 800 && watched.rgb == before.rgb) {
                // A loaded machine may stall the game into its pause screen: P resumes that,
                // and changes nothing on the game-over screen.
                game.Press("p");
                before = game.Shot("export_watched_game_over");
                if (before.rgb == watched.rgb) {
                    break;
                }
            }
            before = watched;
        }
        game.Press("Escape");
        EXPECT_EQ(game.WaitExit(30s), 0);
    }
    const Picture last = Frame(video, kReplayTicks + kGameOverFrames - 1);
    const Picture lastTick = Frame(video, kReplayTicks - 1);
    e2e::SavePng(last, fs::path(SCREENSHOT_DIR) / "export_last_frame.png");
    // The video is lossy: close to the picture, and much closer than the frame before it.
    EXPECT_LT(MeanDifference(last, watched), 3.0);
    EXPECT_GT(MeanDifference(lastTick, watched), 2 * MeanDifference(last, watched));
}

TEST_F(Export, CancellingHalfwayLeavesNoFile) {
    const struct {
        const char* how;
        void (*cancel)(Game&);
    } cases[] = {
        {"Escape", [](Game& game) { game.Press("Escape"); }},
        {"the close button", [](Game& game) { game.Close(); }},
    };
    for (const auto& c : cases) {
        const fs::path video = workDir_ / "cancelled.webm";
        Game game(workDir_, {"--replay", kReplay.string(), "--export", video.string()});
        ASSERT_TRUE(game.HasWindow());
        // Half-way: the file being written has reached a good part of its final size.
        bool underWay = false;
        for (int i = 0; i < 2400 && !underWay; ++i) {
            std::this_thread::sleep_for(50ms);
            for (const auto& entry : fs::directory_iterator(workDir_)) {
                std::error_code ec;
                underWay |= entry.path().filename().string().starts_with(".cancelled.webm") &&
                            fs::file_size(entry.path(), ec) > 200'000;
            }
        }
        ASSERT_TRUE(underWay) << c.how;
        c.cancel(game);
        EXPECT_EQ(game.WaitExit(30s), 1) << c.how;
        EXPECT_EQ(Left(workDir_), std::vector<std::string>{}) << c.how;
    }
}

TEST_F(Export, OutputsThatCannotBeWrittenFailClearlyAndLeaveNothing) {
    fs::create_directories(workDir_ / "folder");
    const struct {
        std::string output;
        std::string prefix;  // before the program: environment, limits
        int status;
        std::string message;
    } cases[] = {
        {"folder", "", 1, "the video cannot be made: folder is a folder"},
        {"/dev/full", "", 1, "the video cannot be made: /dev/full is not a regular file"},
        {"missing/a.webm", "", 1, "/missing: No such file or directory"},
        // A hostile name is shown escaped.
        {"no\x1b[2J/a.webm", "", 1, "/no\\x1b[2J: No such file or directory"},
        // A write that fails part-way, as on a full disk: here the file size limit.
        {"a.webm", "ulimit -f 100; ", 1, "cannot write the video: File too large"},
        {"a.webm", "DISPLAY= ", 1, "the screen could not be set up"},
    };
    for (const auto& c : cases) {
        const std::string command = "cd " + Quoted(workDir_) + " && " + c.prefix +
                                    BEADSNAKE_EXE " --replay " + Quoted(kReplay) + " --export " +
                                    Quoted(c.output) + " 2>&1; echo \"status $?\"";
        const std::string out = Shell(command);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.output << ":\n" << out;
        EXPECT_NE(out.find("status " + std::to_string(c.status)), std::string::npos)
            << c.output << ":\n"
            << out;
        EXPECT_EQ(Left(workDir_), std::vector<std::string>{"folder"}) << c.output;
    }
    std::vector<std::string> inDev;
    for (const auto& entry : fs::directory_iterator("/dev")) {
        if (entry.path().filename().string().starts_with(".full")) {
            inDev.push_back(entry.path().string());
        }
    }
    EXPECT_EQ(inDev, std::vector<std::string>{});

    const std::string unreadable =
        Shell(std::string(BEADSNAKE_EXE) + " --replay " + Quoted(workDir_ / "none.replay") +
              " --export a.webm 2>&1; echo \"status $?\"");
    EXPECT_NE(unreadable.find("cannot be played"), std::string::npos) << unreadable;
    EXPECT_NE(unreadable.find("status 2"), std::string::npos) << unreadable;
}

}  // namespace
