// Crash-safe replacement of the game's small files.
#include "flow/safe_file.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/regular_file.h"

std::string FileErrorReason(std::string_view what, const std::filesystem::path& path, int err) {
    std::string reason(what);
    reason += ' ';
    reason += PrintablePath(path);
    reason += ": ";
    reason += std::strerror(err);
    return reason;
}

namespace {

bool WriteAll(int fd, std::string_view bytes, int& err) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            return false;
        }
        if (n == 0) {
            // A regular file that accepts nothing is as full as a disk can be.
            err = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int FsyncRetrying(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Creates an empty temporary file beside the record. O_EXCL with a name unique to this process and
// call means no other writer, not even another copy of the game, can share it.
FileDescriptor CreateTemporary(const std::filesystem::path& file, std::filesystem::path& temp,
                               int& err) {
    static std::atomic<unsigned> sequence{0};
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string at -O2.
    std::string base = ".";
    base += file.filename().string();
    base += kTempFileMarker;
    base += std::to_string(::getpid());
    base += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = file.parent_path() / (base + std::to_string(sequence.fetch_add(1)));
        // 0644 before the umask: the same permissions a plain create of the record would get.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return FileDescriptor(fd);
        }
        if (errno != EEXIST && errno != EINTR) {
            err = errno;
            return FileDescriptor(-1);
        }
    }
    err = EEXIST;
    return FileDescriptor(-1);
}

std::string Stored(std::string_view what, std::string_view problem) {
    std::string text = "stored ";
    text += what;
    text += ", but ";
    text += problem;
    return text;
}

// The pid in a temporary name ".<record>.tmp.<pid>.<n>", or 0 when the name is not one of ours.
pid_t TemporaryOwner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) {
        return 0;
    }
    const auto allDigits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot > 9 || !allDigits(name.substr(0, dot)) || !allDigits(name.substr(dot + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dot))));
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                           std::string_view what, std::string& error) {
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();

    std::filesystem::path temp;
    int err = 0;
    FileDescriptor out = CreateTemporary(folder / file.filename(), temp, err);
    if (!out.valid()) {
        // "." alone would not tell the player which folder is meant.
        std::error_code ec;
        const std::filesystem::path shown = std::filesystem::absolute(folder, ec);
        error = FileErrorReason("cannot create a temporary file in", ec ? folder : shown, err);
        return false;
    }
    auto fail = [&](std::string_view step, const std::filesystem::path& path, int code) {
        error = FileErrorReason(step, path, code);
        ::unlink(temp.c_str());
        return false;
    };
    if (!WriteAll(out.get(), bytes, err)) {
        return fail("cannot write", temp, err);
    }
    // Without the flush a power cut after the rename could leave an empty record behind.
    if (FsyncRetrying(out.get()) != 0) {
        return fail("cannot flush", temp, errno);
    }
    if (out.CloseNow() != 0 && errno != EINTR) {
        return fail("cannot close", temp, errno);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        return fail("cannot replace", file, errno);
    }
    // The rename itself lives in the folder; until the folder is flushed a power cut may undo it.
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        error = FileErrorReason(Stored(what, "cannot open its folder"), folder, errno);
        return false;
    }
    if (FsyncRetrying(dir.get()) != 0 && errno != EINVAL) {
        // EINVAL: the file system has nothing to flush for folders; anything else is a real fault.
        error = FileErrorReason(Stored(what, "cannot flush its folder"), folder, errno);
        return false;
    }
    return true;
}

// A writer killed between creating and renaming its temporary file leaves it behind. Once that
// writer is gone nobody else will ever finish or remove it.
void RemoveOrphanedTemporaries(const std::filesystem::path& file) {
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::string prefix = ".";
    prefix += file.filename().native();
    prefix += kTempFileMarker;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const pid_t owner = TemporaryOwner(it->path().filename().native(), prefix);
        if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
            ::unlink(it->path().c_str());
        }
    }
}
