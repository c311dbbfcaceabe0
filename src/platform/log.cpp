#include "platform/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/regular_file.h"

namespace gamelog {
namespace {

std::FILE* logFile = nullptr;
std::mutex logMutex;

void Write(std::string_view prefix, std::string_view message, bool toStderr) {
    std::lock_guard lock(logMutex);
    if (logFile != nullptr) {
        std::fprintf(logFile, "%.*s%.*s\n", static_cast<int>(prefix.size()), prefix.data(),
                     static_cast<int>(message.size()), message.data());
        std::fflush(logFile);
    }
    if (toStderr) {
        std::fprintf(stderr, "beadsnake: %.*s%.*s\n", static_cast<int>(prefix.size()),
                     prefix.data(), static_cast<int>(message.size()), message.data());
    }
}

// Creates a fresh log file. The name is never followed when it is a link: a link planted in the
// log's place (to a file of the player's, or to nowhere) would otherwise have that file emptied
// or created. An old log is removed only when it is a plain file, then created anew with O_EXCL,
// so a link slipped in meanwhile makes the create fail instead of being followed.
int CreateLog(const std::filesystem::path& file, std::string& error) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(file.c_str(), kFlags, 0644);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return -1;
        }
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            continue;  // gone meanwhile: try the create again
        }
        if (S_ISLNK(info.st_mode)) {
            error = "is a symbolic link";
            return -1;
        }
        if (S_ISDIR(info.st_mode)) {
            error = "is a folder";
            return -1;
        }
        if (!S_ISREG(info.st_mode)) {
            error = "is not a regular file";
            return -1;
        }
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            error = std::strerror(errno);
            return -1;
        }
    }
    error = "keeps being replaced while it is opened";
    return -1;
}

}  // namespace

void Open(const std::filesystem::path& file) {
    std::string error;
    // Read under the lock: another thread may close or reopen the log the moment it is released.
    bool opened = false;
    {
        std::lock_guard lock(logMutex);
        if (logFile != nullptr) {
            std::fclose(logFile);
            logFile = nullptr;
        }
        const int fd = CreateLog(file, error);
        if (fd >= 0) {
            logFile = ::fdopen(fd, "w");
            if (logFile == nullptr) {
                error = std::strerror(errno);
                ::close(fd);
            }
        }
        opened = logFile != nullptr;
    }
    if (!opened) {
        Write("WARNING: ",
              "the log " + PrintablePath(file) + " " + error + "; playing without a log", true);
    }
}

void Close() {
    std::lock_guard lock(logMutex);
    if (logFile != nullptr) {
        std::fclose(logFile);
        logFile = nullptr;
    }
}

void Info(std::string_view message) {
    Write("", message, false);
}
void Warning(std::string_view message) {
    Write("WARNING: ", message, true);
}
void Error(std::string_view message) {
    Write("ERROR: ", message, true);
}

}  // namespace gamelog
