// Drives the real game on an X display: start it, press keys, read its window, wait for its end.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace e2e {

// A game window that closes while it is being read must not end the test program.
inline const bool kXErrorsIgnored = [] {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return true;
}();

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return &rgb[(y * width + x) * 3]; }
};

// The extent of the near-white pixels: only text is that bright on a dimmed message frame.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
    int CentreX() const { return (left + right + 1) / 2; }
    int CentreY() const { return (top + bottom + 1) / 2; }
};

inline Box WhiteBox(const Picture& p, int x0, int y0, int x1, int y1) {
    Box box;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = p.At(x, y);
            if (c[0] >= 250 && c[1] >= 250 && c[2] >= 250) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// The drawing path the game must name in its log: GLSL where the driver is told to hide the
// assembly programs (the tests' second run), the assembly programs otherwise.
inline bool AssemblyProgramsHidden() {
    const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    return override != nullptr &&
           std::string(override).find("-GL_ARB_fragment_program") != std::string::npos;
}
inline std::string ExpectedDrawingLine() {
    return AssemblyProgramsHidden() ? "drawing: GLSL" : "drawing: OpenGL assembly";
}

inline void SavePng(const Picture& p, const fs::path& file) {
    fs::create_directories(file.parent_path());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, file.c_str(), 0, p.rgb.data(), 0, nullptr);
}

// The window's pixels as RGB; empty when the window is gone.
inline Picture GrabWindow(Display* display, Window window) {
    Picture p;
    XWindowAttributes attributes{};
    if (display == nullptr || window == 0 ||
        XGetWindowAttributes(display, window, &attributes) == 0) {
        return p;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return p;
    }
    p.width = attributes.width;
    p.height = attributes.height;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* c = &p.rgb[(y * p.width + x) * 3];
            c[0] = static_cast<unsigned char>((pixel >> 16) & 0xff);
            c[1] = static_cast<unsigned char>((pixel >> 8) & 0xff);
            c[2] = static_cast<unsigned char>(pixel & 0xff);
        }
    }
    XDestroyImage(image);
    return p;
}

class Game {
public:
    Game(const fs::path& workDir, std::vector<std::string> args) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(workDir.c_str()) != 0) {
                _exit(99);
            }
            setenv("ALSOFT_DRIVERS", "null", 1);
            std::vector<char*> argv{const_cast<char*>(BEADSNAKE_EXE)};
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(BEADSNAKE_EXE, argv.data());
            _exit(98);
        }
        // A virtual X server may be restarting for a moment after its last client left.
        for (int i = 0; i < 50 && display_ == nullptr; ++i) {
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) {
                std::this_thread::sleep_for(100ms);
            }
        }
        // The window appears once the display and all pictures are ready.
        for (int i = 0; i < 100 && window_ == 0; ++i) {
            const std::string id = Shell("xdotool search --pid " + std::to_string(pid_) +
                                         " --name Beadsnake 2>/dev/null | head -n 1");
            if (!id.empty()) {
                window_ = std::stoul(id);
            }
            std::this_thread::sleep_for(100ms);
        }
        PointAtWindow();
    }
    ~Game() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    bool HasWindow() const { return window_ != 0; }

    // Without a window manager the keyboard focus follows the pointer.
    void PointAtWindow() {
        Shell("xdotool mousemove --window " + std::to_string(window_) + " 400 300");
        std::this_thread::sleep_for(500ms);
    }

    // What a window manager sends when the player clicks the close button.
    void Close() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window_, False, NoEventMask, &event);
        XFlush(display_);
    }

    void Signal(int signal) { kill(pid_, signal); }
    // An xdotool command on the game's window, such as windowclose or windowkill.
    void OnWindow(const std::string& command) {
        Shell("xdotool " + command + " " + std::to_string(window_));
    }

    // Held for a tenth of a second, as a person would.
    void Press(const std::string& key) {
        Shell("xdotool keydown " + key + " sleep 0.1 keyup " + key);
        std::this_thread::sleep_for(300ms);
    }

    Picture Shot(const std::string& name) {
        Picture p = GrabWindow(display_, window_);
        if (p.width > 0) {
            // The second drawing path's pictures are kept beside the first's, to compare.
            SavePng(p, fs::path(SCREENSHOT_DIR) /
                           (name + (AssemblyProgramsHidden() ? "-glsl" : "") + ".png"));
        }
        return p;
    }

    std::optional<int> WaitExit(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    Display* display_ = nullptr;
    Window window_ = 0;
};

// Each test runs the game in a fresh working directory of its own.
class GameSession : public ::testing::Test {
protected:
    void SetUp() override {
        workDir_ = fs::temp_directory_path() /
                   ("beadsnake-e2e-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(workDir_);
        fs::create_directories(workDir_);
    }
    void TearDown() override { fs::remove_all(workDir_); }

    std::string Record() const {
        std::ifstream in(workDir_ / "highscore.sav", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path workDir_;
};

}  // namespace e2e
