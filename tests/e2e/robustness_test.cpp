// The real game under bad conditions: broken data, no sound or display, lost record, a stall.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>

#include "game_harness.h"

namespace {

using namespace e2e;

// A variable to set, or with no value to remove from the game's environment.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// The harness's Game always plays with the null sound driver and shares our standard error; these
// cases need other environments and the game's own messages.
class Process {
public:
    Process(const fs::path& workDir, const fs::path& dataDir, const fs::path& errFile,
            const std::vector<EnvChange>& env, const fs::path& exe = BEADSNAKE_EXE,
            std::vector<std::string> args = {"--windowed"}) {
        args.insert(args.begin(), exe.string());
        args.insert(args.end(), {"--data-dir", dataDir.string()});
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(workDir.c_str()) != 0) {
                _exit(99);
            }
            setenv("ALSOFT_DRIVERS", "null", 1);
            for (const auto& [name, value] : env) {
                if (value) {
                    setenv(name.c_str(), value->c_str(), 1);
                } else {
                    unsetenv(name.c_str());
                }
            }
            execv(exe.c_str(), argv.data());
            _exit(98);
        }
    }
    ~Process() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void Signal(int signal) const { kill(pid_, signal); }
    pid_t Pid() const { return pid_; }

    std::optional<int> WaitExit(std::chrono::seconds limit) {
        for (const auto end = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms)) {
            if (!Running()) {
                return status_;
            }
        }
        return std::nullopt;
    }

    bool Running() {
        int status = 0;
        if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !exited_;
    }

    // Keys are read only once the start screen is up: the window opens before the data is loaded.
    bool WaitForStartScreen() {
        if (!WaitForWindow()) {
            return false;
        }
        // Without a window manager the keyboard focus follows the pointer.
        Shell("xdotool mousemove --window " + std::to_string(window_) + " 400 300");
        return WaitFor([](const Picture& p) { return !WhiteBox(p, 0, 0, 800, 600).Empty(); });
    }

    bool WaitForWindow() {
        display_ = XOpenDisplay(nullptr);
        // A game that quits between a liveness check and a grab leaves a stale window id; Xlib's
        // default handler would end the test program on it instead of reporting a failed grab.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (int i = 0; i < 200 && window_ == 0 && Running(); ++i) {
            const std::string id = Shell("xdotool search --pid " + std::to_string(pid_) +
                                         " --name Beadsnake 2>/dev/null | head -n 1");
            if (!id.empty()) {
                window_ = std::stoul(id);
            } else {
                std::this_thread::sleep_for(50ms);
            }
        }
        return window_ != 0;
    }

    // The picture stays the same once the condition holds, so a generous limit costs nothing.
    bool WaitFor(const std::function<bool(const Picture&)>& condition) {
        for (int i = 0; i < 100 && Running(); ++i) {
            const Picture p = GrabWindow(display_, window_);
            if (p.width == 800 && condition(p)) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void Press(const std::string& key) {
        Shell("xdotool keydown " + key + " sleep 0.1 keyup " + key);
        std::this_thread::sleep_for(200ms);
    }

    Picture Shot(const std::string& name) {
        Picture p = GrabWindow(display_, window_);
        if (p.width > 0) {
            SavePng(p, fs::path(SCREENSHOT_DIR) / ("robustness-" + name + ".png"));
        }
        return p;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    Display* display_ = nullptr;
    Window window_ = 0;
};

bool InPlay(const Picture& p) {
    return !WhiteBox(p, 0, 0, 250, 30).Empty();
}
bool ShowsMessage(const Picture& p) {
    // The HUD is not drawn on a message screen: white text below it is the message.
    return WhiteBox(p, 0, 0, 250, 30).Empty() && !WhiteBox(p, 0, 40, 800, 600).Empty();
}

// Each test gets its own copy of the data to break, a working directory and a file for stderr.
class Robustness : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        root_ = fs::temp_directory_path() /
                ("beadsnake-robust-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root_);
        fs::create_directories(work_ = root_ / "work");
        fs::copy(BEADSNAKE_DATA, data_ = root_ / "data");
        err_ = root_ / "stderr.txt";
    }
    void TearDown() override { fs::remove_all(root_); }

    Process Start(const std::vector<EnvChange>& env = {}) { return {work_, data_, err_, env}; }

    // Enter, then Escape to the game-over screen: the path every playable case takes.
    void PlayThenOpenGameOver(Process& game, const std::string& name) {
        ASSERT_TRUE(game.WaitForStartScreen()) << ReadText(err_);
        game.Press("Return");
        EXPECT_TRUE(game.WaitFor(InPlay)) << "Enter did not start play";
        game.Press("Escape");
        EXPECT_TRUE(game.WaitFor(ShowsMessage)) << "no game-over screen";
        game.Shot(name);
    }

    fs::path root_, data_, work_, err_;
};

// --- ways to break one data file -----------------------------------------------------------

using Damage = std::function<void(const fs::path& data)>;

Damage Remove(const std::string& name) {
    return [name](const fs::path& data) { fs::remove(data / name); };
}

// Keeps the first `keep` bytes; a negative count keeps that share of the file in hundredths.
Damage Truncate(const std::string& name, long keep) {
    return [name, keep](const fs::path& data) {
        const auto size = static_cast<long>(fs::file_size(data / name));
        fs::resize_file(data / name,
                        static_cast<std::uintmax_t>(keep >= 0 ? keep : size * -keep / 100));
    };
}

// Keeps the first `keep` bytes (the format's signature, say) and scrambles every byte after them.
Damage Scramble(const std::string& name, std::size_t keep) {
    return [name, keep](const fs::path& data) {
        std::string bytes = ReadText(data / name);
        for (std::size_t i = keep; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 97 + 13);
        }
        std::ofstream(data / name, std::ios::binary | std::ios::trunc) << bytes;
    };
}

// Keeps the Ogg pages before the first one that carries sound (granule position above 0): a file
// that opens as music but holds no sample at all.
Damage OggHeadersOnly(const std::string& name) {
    return [name](const fs::path& data) {
        const std::string bytes = ReadText(data / name);
        std::size_t at = 0;
        while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0) {
            std::uint64_t granule = 0;
            for (int i = 7; i >= 0; --i) {
                granule = granule << 8 | static_cast<unsigned char>(bytes[at + 6 + i]);
            }
            if (granule != 0 && granule != ~std::uint64_t{0}) {
                break;
            }
            const auto segments = static_cast<unsigned char>(bytes[at + 26]);
            std::size_t body = 0;
            for (std::size_t s = 0; s < segments; ++s) {
                body += static_cast<unsigned char>(bytes[at + 27 + s]);
            }
            at += 27 + segments + body;
        }
        ASSERT_GT(at, 0u);
        ASSERT_LT(at, bytes.size());
        fs::resize_file(data / name, at);
    };
}

// A named pipe with no writer in the file's place: a plain open() of it blocks for ever.
Damage Pipe(const std::string& name) {
    return [name](const fs::path& data) {
        fs::remove(data / name);
        ASSERT_EQ(::mkfifo((data / name).c_str(), 0644), 0);
    };
}

Damage Folder(const std::string& name) {
    return [name](const fs::path& data) {
        fs::remove(data / name);
        fs::create_directory(data / name);
    };
}

Damage GreyPicture(const std::string& name, int width, int height) {
    return [name, width, height](const fs::path& data) {
        std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height, 200);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = PNG_FORMAT_GRAY;
        ASSERT_NE(
            png_image_write_to_file(&image, (data / name).c_str(), 0, grey.data(), 0, nullptr), 0);
    };
}

struct BrokenData {
    std::string label;  // the test's name
    Damage damage;
    std::string named;  // what the message must name; empty: no warning is required
    std::vector<EnvChange> env = {};
    std::string reason = "";  // what the message must say about it; empty: not checked
};

void PrintTo(const BrokenData& data, std::ostream* out) {
    *out << data.label;
}

std::string Label(const ::testing::TestParamInfo<BrokenData>& info) {
    return info.param.label;
}

std::string Plain(std::string name) {
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// --- a picture or the font that cannot be read ends start-up -----------------------------------

class FatalData : public Robustness, public ::testing::WithParamInterface<BrokenData> {};

std::vector<BrokenData> FatalCases() {
    std::vector<BrokenData> cases;
    for (const std::string name :
         {"bg.png", "part2.png", "part2_a.png", "bonus1.png", "bonus2.png", "bonus3.png",
          "bonus1A.png", "bonus2A.png", "bonus3A.png", "lsansdi.ttf"}) {
        cases.push_back({"Missing_" + Plain(name), Remove(name), name, {}, "does not exist"});
    }
    cases.push_back({"TruncatedPicture", Truncate("bg.png", -50), "bg.png"});
    // Signature and header intact: the size is read, the pixel data is garbage.
    cases.push_back({"CorruptPicture", Scramble("part2.png", 33), "part2.png"});
    cases.push_back({"AlphaOfTheWrongSize", GreyPicture("bonus2A.png", 7, 5), "bonus2A.png"});
    // Each way a font can be wrong gets its own words (missing: above); a pipe is refused, never
    // waited on.
    const std::string font = "lsansdi.ttf";
    cases.push_back({"FontIsAFolder", Folder(font), font, {}, "is a folder"});
    cases.push_back({"FontIsAPipe", Pipe(font), font, {}, "is not a regular file"});
    cases.push_back({"FontIsBroken", Truncate(font, 0), font, {}, "not a readable TrueType font"});
    cases.push_back(
        {"PictureIsAPipe", Pipe("bonus3A.png"), "bonus3A.png", {}, "is not a regular file"});
    return cases;
}

TEST_P(FatalData, EndsStartUpNamingTheFileAndTheFoldersSearched) {
    GetParam().damage(data_);
    Process game = Start();
    ASSERT_EQ(game.WaitExit(30s), 1) << ReadText(err_);
    const std::string err = ReadText(err_);
    EXPECT_NE(err.find(GetParam().named), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().reason), std::string::npos) << err;
    // The folder given on the command line is the only one searched.
    EXPECT_NE(err.find("(folders searched: " + data_.string() + ")"), std::string::npos) << err;
    EXPECT_EQ(Count(err, "ERROR: "), 1u) << err;
    const std::string log = ReadText(work_ / "openlayer.log");
    EXPECT_EQ(Count(log, "ERROR: "), 1u) << log;
    EXPECT_NE(log.find(GetParam().named), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Robustness, FatalData, ::testing::ValuesIn(FatalCases()), Label);

// --- sound that cannot be played: the game plays on without it --------------------------------

class SilentData : public Robustness, public ::testing::WithParamInterface<BrokenData> {};

std::vector<BrokenData> SilentCases() {
    std::vector<BrokenData> cases;
    for (const std::string name : {"Velmarine.ogg", "ball1.ogg", "ball2.ogg", "ball3.ogg"}) {
        cases.push_back({"Missing_" + Plain(name), Remove(name), name});
    }
    // Whatever a cut file still holds may be played; it must not stop the game.
    cases.push_back({"TruncatedMusic", Truncate("Velmarine.ogg", -50), ""});
    cases.push_back({"MusicWithHeadersOnly", OggHeadersOnly("Velmarine.ogg"), ""});
    cases.push_back({"CorruptMusic", Scramble("Velmarine.ogg", 4), "Velmarine.ogg"});
    cases.push_back({"CorruptEffect", Scramble("ball2.ogg", 4), "ball2.ogg"});
    cases.push_back({"MusicIsAPipe", Pipe("Velmarine.ogg"), "Velmarine.ogg"});
    cases.push_back({"EffectIsAPipe", Pipe("ball3.ogg"), "ball3.ogg"});
    // Without its icon the window shows the desktop's default one.
    cases.push_back({"Missing_icon_png", Remove("icon.png"), "icon.png", {}, "does not exist"});
    cases.push_back({"IconIsAPipe", Pipe("icon.png"), "icon.png", {}, "is not a regular file"});
    // OpenAL finds no driver by that name, PulseAudio no server, ALSA no configuration.
    cases.push_back({"NoSoundDevice",
                     [](const fs::path&) {},
                     "sound",
                     {{"ALSOFT_DRIVERS", "no-such-driver"},
                      {"PULSE_SERVER", "unix:/nonexistent/pulse"},
                      {"ALSA_CONFIG_PATH", "/nonexistent/alsa.conf"}}});
    return cases;
}

TEST_P(SilentData, PlaysOnWithOneWarning) {
    GetParam().damage(data_);
    Process game = Start(GetParam().env);
    PlayThenOpenGameOver(game, GetParam().label);
    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(20s), 0) << "the game did not end after Escape on game over";
    const std::string err = ReadText(err_);
    EXPECT_EQ(Count(err, "ERROR: "), 0u) << err;
    if (!GetParam().named.empty()) {
        EXPECT_EQ(Count(err, "WARNING: "), 1u) << err;
        EXPECT_NE(err.find(GetParam().named), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Robustness, SilentData, ::testing::ValuesIn(SilentCases()), Label);

// --- the sound module: looked for beside the program, then in the installed layout ----------

struct ModulePlace {
    std::string label;
    fs::path exe;                // where the program is copied, under the test's root
    std::vector<fs::path> real;  // where the real module is copied
    fs::path junk;               // where a file that is no library is put; empty: nowhere
    fs::path foreign;            // where a library without the entry point is put; empty: nowhere
    // Module paths the one warning must name, in order; empty: it loads and no warning is given.
    std::vector<fs::path> named;
    std::string reason;  // what the warning must say besides the paths
    fs::path pipe;       // where a named pipe is put; empty: nowhere
    fs::path mute;       // where a module whose entry point returns nothing, silently, is put
};

void PrintTo(const ModulePlace& place, std::ostream* out) {
    *out << place.label;
}

std::vector<ModulePlace> ModulePlaces() {
    const fs::path module = fs::path(BEADSNAKE_SOUND_MODULE).filename();
    const fs::path installed = fs::path("lib") / "games" / "beadsnake" / module;
    return {
        {"BesideTheProgram", "bin/beadsnake", {"bin" / module}, "", "", {}, "", {}, {}},
        {"InstalledLayout", "games/beadsnake", {installed}, "", "", {}, "", {}, {}},
        {"Missing",
         "bin/beadsnake",
         {},
         "",
         "",
         {"bin" / module, installed},
         "no sound module at",
         {},
         {}},
        // The working directory is outside input: a library there is never loaded.
        {"OnlyInTheWorkingDirectory",
         "bin/beadsnake",
         {"work" / module},
         "",
         "",
         {"bin" / module, installed},
         "no sound module at",
         {},
         {}},
        {"NotALibrary",
         "bin/beadsnake",
         {},
         "bin" / module,
         "",
         {"bin" / module},
         "could not be loaded (",
         {},
         {}},
        // As a module of another build would be: it loads, but has no entry point of this name.
        {"NoEntryPoint",
         "bin/beadsnake",
         {},
         "",
         "bin" / module,
         {"bin" / module},
         "could not be used (",
         {},
         {}},
        // Opened like the data: never waited on.
        {"APipe",
         "bin/beadsnake",
         {},
         "",
         "",
         {"bin" / module},
         "is not a regular file",
         "bin" / module,
         {}},
        {"EntryPointGivesNothing",
         "bin/beadsnake",
         {},
         "",
         "",
         {"bin" / module},
         "gave no sound",
         "",
         "bin" / module},
        // What is beside the program wins, even when it is broken: no silent fall-back to another.
        {"BrokenBesideAGoodOne",
         "games/beadsnake",
         {installed},
         "games" / module,
         "",
         {"games" / module},
         "could not be loaded (",
         {},
         {}},
    };
}

class SoundModule : public Robustness, public ::testing::WithParamInterface<ModulePlace> {};

TEST_P(SoundModule, LoadsOnlyFromItsOwnPlacesAndOtherwisePlaysSilently) {
    const ModulePlace& place = GetParam();
    // The game names its paths as /proc/self/exe gives them, links resolved.
    const fs::path root = fs::canonical(root_);
    const fs::path exe = root / place.exe;
    fs::create_directories(exe.parent_path());
    fs::copy_file(BEADSNAKE_EXE, exe);
    for (const fs::path& copy : place.real) {
        fs::create_directories((root / copy).parent_path());
        fs::copy_file(BEADSNAKE_SOUND_MODULE, root / copy);
    }
    if (!place.junk.empty()) {
        std::ofstream(root / place.junk) << "not a shared object\n";
    }
    if (!place.foreign.empty()) {
        Dl_info xlib{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(&XOpenDisplay), &xlib), 0);
        fs::copy_file(xlib.dli_fname, root / place.foreign);
    }
    if (!place.pipe.empty()) {
        ASSERT_EQ(mkfifo((root / place.pipe).c_str(), 0644), 0);
    }
    if (!place.mute.empty()) {
        fs::copy_file(MUTE_SOUND_MODULE, root / place.mute);
    }

    Process game(work_, data_, err_, {}, exe);
    PlayThenOpenGameOver(game, "module-" + place.label);
    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(20s), 0) << "the game did not end after Escape on game over";

    const std::string err = ReadText(err_);
    const std::string log = ReadText(work_ / "openlayer.log");
    EXPECT_EQ(Count(err, "ERROR: "), 0u) << err;
    if (place.named.empty()) {
        EXPECT_EQ(Count(err, "WARNING: "), 0u) << err;
        const fs::path loaded = root / place.real.front();
        EXPECT_NE(log.find("audio module: " + loaded.string() + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\nsound: "), std::string::npos) << log;
        return;
    }
    // One warning, naming each full path looked at, in order, and why.
    ASSERT_EQ(Count(err, "WARNING: "), 1u) << err;
    EXPECT_NE(err.find(place.reason), std::string::npos) << err;
    std::size_t at = 0;
    for (const fs::path& path : place.named) {
        at = err.find((root / path).string(), at);
        ASSERT_NE(at, std::string::npos) << "the warning does not name " << root / path << err;
    }
    EXPECT_NE(err.find("; playing silently"), std::string::npos) << err;
    // A module that loads and then gives nothing has been named as loaded.
    EXPECT_EQ(log.find("audio module:") == std::string::npos, place.mute.empty()) << log;
    EXPECT_EQ(log.find("sound: "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Robustness, SoundModule, ::testing::ValuesIn(ModulePlaces()),
                         [](const auto& info) { return info.param.label; });

// A muted game never loads the sound stack: the point of keeping it in a module. The unmuted
// game shows that the same look finds it when it is there.
TEST_F(Robustness, OnlyAGameWithSoundMapsTheSoundLibraries) {
    const std::vector<std::string> soundLibraries = {
        fs::path(BEADSNAKE_SOUND_MODULE).filename().string(),
        "liballegro_audio",
        "liballegro_acodec",
        "libpulse",
        "libopenal",
        "libasound",
        "libvorbis",
        "libFLAC",
        "libsndfile"};
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "--mute" : "with sound");
        std::vector<std::string> args{"--windowed"};
        if (muted) {
            args.push_back("--mute");
        }
        Process game(work_, data_, err_, {}, BEADSNAKE_EXE, args);
        ASSERT_TRUE(game.WaitForStartScreen()) << ReadText(err_);
        const std::string maps = ReadText("/proc/" + std::to_string(game.Pid()) + "/maps");
        ASSERT_NE(maps.find("liballegro.so"), std::string::npos) << "unreadable maps:\n" << maps;
        std::vector<std::string> mapped;
        for (const std::string& library : soundLibraries) {
            if (maps.find("/" + library) != std::string::npos) {
                mapped.push_back(library);
            }
        }
        if (muted) {
            EXPECT_EQ(mapped, std::vector<std::string>{});
        } else {
            for (const std::string& library : {soundLibraries[0], std::string("libpulse")}) {
                EXPECT_NE(std::find(mapped.begin(), mapped.end(), library), mapped.end())
                    << library << " is not mapped";
            }
        }
        game.Signal(SIGTERM);
        EXPECT_EQ(game.WaitExit(20s), 0);
    }
}

// --- a sound server that accepts and never answers ---------------------------------------------

// A listening socket completes a connection without anyone accepting it: the game's sound connects
// and then waits for an answer that never comes.
class SilentSoundServer {
public:
    explicit SilentSoundServer(const fs::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.native().copy(address.sun_path, sizeof address.sun_path - 1);
        listening_ = fd_ >= 0 &&
                     bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 16) == 0;
    }
    ~SilentSoundServer() { close(fd_); }
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;
    bool Listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

// Start-up waits for the server two seconds at most, then plays silently with one warning; SIGTERM
// during that wait, or after it, ends the game at once.
TEST_F(Robustness, ASoundServerThatNeverAnswersDelaysStartUpTwoSecondsAtMost) {
    struct Case {
        const char* label;
        bool waitForStartScreen;  // else SIGTERM as soon as the window is there, during the wait
    };
    for (const Case& c : {Case{"waited out", true}, Case{"SIGTERM during the wait", false}}) {
        SCOPED_TRACE(c.label);
        // A socket's path is limited to about a hundred bytes: the test's own folder may be deeper.
        const fs::path socket = "/tmp/beadsnake-silent-" + std::to_string(getpid()) + ".socket";
        fs::remove(socket);
        SilentSoundServer server(socket);
        ASSERT_TRUE(server.Listening());
        const auto started = std::chrono::steady_clock::now();
        Process game = Start({{"PULSE_SERVER", "unix:" + socket.string()}});
        if (c.waitForStartScreen) {
            ASSERT_TRUE(game.WaitForStartScreen()) << ReadText(err_);
            EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "start screen too late";
        } else {
            ASSERT_TRUE(game.WaitForWindow()) << ReadText(err_);
        }
        const auto signalled = std::chrono::steady_clock::now();
        game.Signal(SIGTERM);
        EXPECT_EQ(game.WaitExit(5s), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s) << "SIGTERM took too long";
        const std::string err = ReadText(err_);
        const std::string log = ReadText(work_ / "openlayer.log");
        EXPECT_EQ(Count(err, "ERROR: "), 0u) << err;
        if (c.waitForStartScreen) {
            EXPECT_EQ(Count(err, "WARNING: "), 1u) << err;
            EXPECT_NE(err.find("did not answer within 2 s; playing silently"), std::string::npos)
                << err;
        } else {
            EXPECT_EQ(Count(err, "WARNING: "), 0u) << err;
            EXPECT_NE(log.find("the sound's start is left behind"), std::string::npos) << log;
        }
        fs::remove(socket);
    }
}

// Without any sound device the game's own warning is all a terminal shows: the sound libraries'
// messages are kept for players who ask for them.
// ALSA's own configuration and OpenAL's own drivers are used, as a player's would be: they are
// what talk when no card answers.
TEST_F(Robustness, WithoutASoundDeviceStderrHoldsTheGamesOneLine) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/snd", ec)) {
        if (entry.path().filename().string().rfind("pcmC", 0) == 0) {
            GTEST_SKIP() << "this machine has a sound card";
        }
    }
    Process game = Start({{"ALSOFT_DRIVERS", std::nullopt},
                          {"ALSOFT_LOGLEVEL", std::nullopt},
                          {"LIBASOUND_DEBUG", std::nullopt},
                          {"PULSE_SERVER", "unix:/nonexistent/pulse"}});
    ASSERT_TRUE(game.WaitForStartScreen()) << ReadText(err_);
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitExit(20s), 0);
    EXPECT_EQ(ReadText(err_), "beadsnake: WARNING: no sound device; playing silently\n");
}

// --- no display ----------------------------------------------------------------------------

TEST_F(Robustness, WithoutADisplayStartUpEndsWithAMessageAndTouchesNoRecord) {
    std::ofstream(work_ / "highscore.sav", std::ios::binary) << "123";
    Process game = Start({{"DISPLAY", std::nullopt}});
    ASSERT_EQ(game.WaitExit(30s), 1);
    const std::string err = ReadText(err_);
    EXPECT_NE(err.find("display"), std::string::npos) << err;
    EXPECT_EQ(Count(err, "ERROR: "), 1u) << err;
    EXPECT_EQ(ReadText(work_ / "highscore.sav"), "123");
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"highscore.sav", "openlayer.log"}));
    EXPECT_EQ(Count(ReadText(work_ / "openlayer.log"), "ERROR: "), 1u);
}

// A display number of the test's own whose first connection is taken and dropped at once, as a
// virtual X server does to a client that arrives while it resets; every later connection reaches
// the real display through a link to its socket. Xlib tries the abstract socket name before the
// socket file, so the dropping listener holds that name and gives it up after its one connection.
class DroppingDisplay {
public:
    DroppingDisplay() {
        const char* real = std::getenv("DISPLAY");
        int realNumber = -1;
        if (real == nullptr || std::sscanf(real, ":%d", &realNumber) != 1 ||
            !fs::exists("/tmp/.X11-unix/X" + std::to_string(realNumber))) {
            return;
        }
        for (int n = 600 + getpid() % 300; n < 1000 && listener_ < 0; ++n) {
            const std::string file = "/tmp/.X11-unix/X" + std::to_string(n);
            std::error_code ec;
            if (fs::exists(fs::symlink_status(file, ec)) ||
                fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                continue;
            }
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, file.data(), file.size());  // abstract: leading NUL
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + file.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                listen(fd, 4) != 0) {
                close(fd);
                continue;
            }
            fs::create_symlink("/tmp/.X11-unix/X" + std::to_string(realNumber), file, ec);
            if (ec) {
                close(fd);
                continue;
            }
            listener_ = fd;
            number_ = n;
            link_ = file;
        }
        if (listener_ < 0) {
            return;
        }
        // The real display's cookie under the new number, where the server wants one.
        const std::string cookie = Shell("xauth list " + std::string(real) +
                                         " 2>/dev/null | head -n 1 | awk '{print $3}'");
        if (!cookie.empty()) {
            authority_ = fs::temp_directory_path() /
                         ("beadsnake-dropping-" + std::to_string(getpid()) + ".xauth");
            Shell("xauth -f " + authority_.string() + " add :" + std::to_string(number_) +
                  " MIT-MAGIC-COOKIE-1 " + cookie + " 2>/dev/null");
        }
        dropper_ = std::thread([this] {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 30'000) == 1) {
                const int client = accept(listener_, nullptr, nullptr);
                if (client >= 0) {
                    close(client);
                    dropped_ = true;
                }
            }
            close(listener_);
        });
    }
    ~DroppingDisplay() {
        if (dropper_.joinable()) {
            dropper_.join();
        }
        if (!link_.empty()) {
            fs::remove(link_);
        }
        if (!authority_.empty()) {
            fs::remove(authority_);
        }
    }
    DroppingDisplay(const DroppingDisplay&) = delete;
    DroppingDisplay& operator=(const DroppingDisplay&) = delete;

    bool Ready() const { return listener_ >= 0; }
    bool Dropped() const { return dropped_; }
    // What the game's environment needs to use this display.
    std::vector<EnvChange> Environment() const {
        std::vector<EnvChange> env{{"DISPLAY", ":" + std::to_string(number_)}};
        if (!authority_.empty()) {
            env.emplace_back("XAUTHORITY", authority_.string());
        }
        return env;
    }

private:
    int listener_ = -1;
    int number_ = -1;
    fs::path link_;
    fs::path authority_;
    std::thread dropper_;
    std::atomic<bool> dropped_{false};
};

TEST_F(Robustness, AConnectionTheXServerDropsAtStartIsTriedOnceMoreAndSaidInTheLog) {
    DroppingDisplay display;
    if (!display.Ready()) {
        GTEST_SKIP() << "needs a local display by number (DISPLAY=:N) with its socket file";
    }
    Process game = Start(display.Environment());
    ASSERT_TRUE(game.WaitForStartScreen()) << ReadText(err_);
    EXPECT_TRUE(display.Dropped());
    EXPECT_EQ(Count(ReadText(work_ / "openlayer.log"), "dropped the connection; trying once more"),
              1u);
    game.Signal(SIGTERM);
    EXPECT_TRUE(game.WaitExit(10s).has_value());
}

// --- the record -----------------------------------------------------------------------------

// Something that is not a record file in the record's place may hide a record: it is reported
// once and left alone, and the game ends normally.
TEST_F(Robustness, ARecordThatIsAFolderIsReportedOnceAndLeftAlone) {
    fs::create_directories(work_ / "highscore.sav" / "inside");
    Process game = Start();
    PlayThenOpenGameOver(game, "record-is-a-folder");
    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(20s), 0);
    EXPECT_TRUE(fs::is_directory(work_ / "highscore.sav" / "inside"));
    const std::string err = ReadText(err_);
    EXPECT_EQ(Count(err, "ERROR: "), 1u) << err;
    EXPECT_EQ(Count(err, "cannot be read and is left as it is"), 1u) << err;
    EXPECT_EQ(Count(ReadText(work_ / "openlayer.log"), "cannot be read"), 1u);
}

// Permission bits do not stop root, so the working directory is taken away instead: the game
// holds it open, but nothing can be created in a removed directory, not even by root.
// A folder in the place of the record's lock file: the record reads, but no store can succeed.
TEST_F(Robustness, ARecordThatCannotBeStoredIsReportedOnceAndTheGameEndsNormally) {
    std::ofstream(work_ / "highscore.sav", std::ios::binary) << "-99999";
    fs::create_directory(work_ / "highscore.sav.lock");
    Process game = Start();
    PlayThenOpenGameOver(game, "record-cannot-be-stored");
    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(20s), 0);
    const fs::path log = work_ / "openlayer.log";
    EXPECT_EQ(ReadText(work_ / "highscore.sav"), "-99999");
    const std::string err = ReadText(err_);
    EXPECT_EQ(Count(err, "could not be stored"), 1u) << err;
    EXPECT_EQ(Count(err, "ERROR: "), 1u) << err;
    const std::string logText = ReadText(log);
    EXPECT_EQ(Count(logText, "could not be stored"), 1u) << logText;
    EXPECT_EQ(Count(logText, "ERROR: "), 1u) << logText;
}

// --- a stalled process pauses ------------------------------------------------------------------

TEST_F(Robustness, AfterATwoSecondStallTheGameWaitsOnThePauseScreenAndStillEnds) {
    Process game = Start();
    ASSERT_TRUE(game.WaitForStartScreen()) << ReadText(err_);
    game.Press("Return");
    ASSERT_TRUE(game.WaitFor(InPlay));
    game.Signal(SIGSTOP);
    std::this_thread::sleep_for(2s);
    game.Signal(SIGCONT);
    // The stalled ticks are dropped, not played back in one burst.
    EXPECT_TRUE(game.WaitFor(ShowsMessage));
    game.Shot("after-stall");
    game.Press("p");
    EXPECT_TRUE(game.WaitFor(InPlay)) << "P resumes play after the stall";
    game.Press("Escape");
    ASSERT_TRUE(game.WaitFor(ShowsMessage));
    game.Press("Escape");
    EXPECT_EQ(game.WaitExit(20s), 0);
    const std::string log = ReadText(work_ / "openlayer.log");
    EXPECT_NE(log.find("a stall of"), std::string::npos) << log;
}

}  // namespace
