// Helpers for the tests of the game's small files: raw reads and writes, and a writer killed at a
// random moment, for checking that a file it keeps replacing is never left torn.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

inline void WriteRaw(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Forks a writer that calls store(0), then store(1), store(2), ... for ever, and kills it with
// SIGKILL a random 0 to maxDelayMicroseconds after its first store has succeeded, so that the kill
// lands inside its loop. Fails when the writer could not store its first value or stopped on its
// own. store(n) returns whether it stored.
template <typename Store>
::testing::AssertionResult KillWriterAtRandom(std::mt19937& rng, int maxDelayMicroseconds,
                                              Store store) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return ::testing::AssertionFailure() << "no pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return ::testing::AssertionFailure() << "no fork";
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(ready[0]);
        if (!store(0)) {
            ::_exit(3);
        }
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], "!", 1);
        for (long n = 1;; ++n) {
            store(n);
        }
    }
    ::close(ready[1]);
    char signal = 0;
    const bool started = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    if (started) {
        ::usleep(static_cast<useconds_t>(
            std::uniform_int_distribution<int>(0, maxDelayMicroseconds)(rng)));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return ::testing::AssertionFailure() << "the writer could not be waited for";
    }
    if (!started) {
        return ::testing::AssertionFailure() << "the writer could not store its first value";
    }
    if (!WIFSIGNALED(status)) {
        return ::testing::AssertionFailure() << "the writer stopped on its own";
    }
    return ::testing::AssertionSuccess();
}
