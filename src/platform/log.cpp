#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <string>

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

}  // namespace

void Open(const std::filesystem::path& file) {
    std::lock_guard lock(logMutex);
    if (logFile != nullptr) {
        std::fclose(logFile);
    }
    logFile = std::fopen(file.c_str(), "w");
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
