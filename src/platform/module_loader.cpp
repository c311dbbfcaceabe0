#include "platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <system_error>

#include "platform/regular_file.h"

namespace fs = std::filesystem;

namespace {

// Only places fixed by the executable's own location: beside it (the build tree), then the
// installed layout's private library folder. Never the working directory, a search path or the
// environment, which outside input could point at a library of its choosing.
std::vector<fs::path> ModuleCandidates(const fs::path& exeDir, const char* fileName) {
    return {exeDir / fileName, (exeDir / BEADSNAKE_MODULE_DIR / fileName).lexically_normal()};
}

std::string Listed(const std::vector<fs::path>& paths) {
    std::string text;
    for (const fs::path& path : paths) {
        text += (text.empty() ? "" : " or ") + PrintablePath(path);
    }
    return text;
}

}  // namespace

LoadedModule OpenGameModule(const char* fileName, const char* symbol, const char* what) {
    LoadedModule loaded;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        loaded.error = std::string("the ") + what +
                       " module cannot be found: the program's own path is unknown (" +
                       ec.message() + ")";
        return loaded;
    }
    const std::vector<fs::path> candidates = ModuleCandidates(exe.parent_path(), fileName);
    // Opened as the data is: without blocking, and only a regular file. The first place that holds
    // anything wins, even something broken: no silent fall-back to a module elsewhere.
    int fd = -1;
    for (const fs::path& candidate : candidates) {
        const FileProblem problem = OpenRegularFile(candidate, fd);
        if (problem.status == FileStatus::kMissing) {
            continue;
        }
        if (!problem.ok()) {
            loaded.error = std::string("the ") + what + " module " + PrintablePath(candidate) +
                           " " + problem.Describe();
            return loaded;
        }
        loaded.file = candidate;
        break;
    }
    if (loaded.file.empty()) {
        loaded.error = std::string("no ") + what + " module at " + Listed(candidates);
        return loaded;
    }
    // Loaded through the descriptor that was checked, so that what is loaded is that very file,
    // not whatever the name leads to a moment later. Local, so that its libraries' symbols cannot
    // stand in for the game's own. Never closed, not even when it proves useless: the back-end's
    // code and its libraries' threads live as long as the game, and a library's constructors may
    // have left hooks behind (unloading a stray copy of Xlib crashed the game).
    void* handle = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (handle == nullptr) {
        loaded.error = std::string("the ") + what + " module " + PrintablePath(loaded.file) +
                       " could not be loaded (" + PrintableText(dlerror()) + ")";
        return loaded;
    }
    loaded.entry = dlsym(handle, symbol);
    if (loaded.entry == nullptr) {
        const char* error = dlerror();
        loaded.error = std::string("the ") + what + " module " + PrintablePath(loaded.file) +
                       " could not be used (" +
                       PrintableText(error != nullptr ? error : "no entry point") + ")";
    }
    return loaded;
}
