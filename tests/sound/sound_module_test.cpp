// The sound module driven directly, on OpenAL's null output: what it holds when asked twice.
#include "platform/sound_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

std::size_t Threads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

void Ignore(const char*, std::size_t) {}

class SoundModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No server and no card: the module falls back to OpenAL, which plays into nothing.
        setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1);
        setenv("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        void* module = dlopen(BEADSNAKE_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto open =
            reinterpret_cast<OpenSoundModuleFunction>(dlsym(module, kOpenSoundModuleSymbol));
        ASSERT_NE(open, nullptr);
        static const SoundModuleHost host{Ignore, Ignore};
        backend_.reset(open(&host));
        ASSERT_NE(backend_, nullptr) << "no sound output, not even OpenAL's null one";
    }
    static void TearDownTestSuite() { backend_.reset(); }

    static inline std::unique_ptr<SoundBackend> backend_;
};

// Each load replaces what the slot held: the old music stream (with its feeding thread) and the old
// effect are released, so loading again and again holds no more than loading once.
TEST_F(SoundModuleTest, LoadingAgainReleasesWhatWasLoadedBefore) {
    const fs::path data = BEADSNAKE_DATA;
    ASSERT_TRUE(backend_->OpenMusic(data / "Velmarine.ogg"));
    const std::size_t threads = Threads();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(backend_->OpenMusic(data / "Velmarine.ogg"));
    }
    EXPECT_EQ(Threads(), threads) << "each music stream left a feeding thread behind";

    ASSERT_TRUE(backend_->LoadEffect(2, data / "ball2.ogg"));
    const std::size_t heap = HeapInUse();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(backend_->LoadEffect(2, data / "ball2.ogg"));
    }
    // One decoded effect is tens of kilobytes; twenty kept would be a megabyte or more.
    EXPECT_LT(HeapInUse(), heap + 64 * 1024) << "each effect loaded stayed in memory";
}

}  // namespace
