// Finding and opening the game's own modules (sound, video), which sit beside the program or in
// its installed private library folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct LoadedModule {
    void* entry = nullptr;  // the entry point, once found
    // When entry is null: why, as "no <what> module at A or B", "the <what> module M could not be
    // loaded (reason)" or "... could not be used (reason)", the paths made printable.
    std::string error;
    std::filesystem::path file;  // the module that was opened, if one was
};

// Opens the module `fileName` with dlopen (local, never closed: its code and threads may outlive
// any one use) and looks up `symbol`. `what` names it in the reason ("sound", "video").
LoadedModule OpenGameModule(const char* fileName, const char* symbol, const char* what);
