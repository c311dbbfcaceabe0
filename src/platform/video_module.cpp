/*
 * Opens the video module through OpenGameModule and calls its versioned entry point, giving the
 * caller ownership of the module; it returns null with the loader's reason when there is no entry
 * point.
 */
#include "platform/video_module.h"

#include "platform/module_loader.h"

std::unique_ptr<VideoModule> LoadVideoModule(std::string& error) {
    const LoadedModule module =
        OpenGameModule(BEADSNAKE_VIDEO_MODULE, kOpenVideoModuleSymbol, "video");
    if (module.entry == nullptr) {
        error = module.error;
        return nullptr;
    }
    return std::unique_ptr<VideoModule>(reinterpret_cast<OpenVideoModuleFunction>(module.entry)());
}
