// assetgen DATA_DIR ICON_DIR: writes the game's pictures and sounds, and the desktop icons.
#include <cstdio>
#include <exception>

#include "asset_set.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR ICON_DIR\n", argc > 0 ? argv[0] : "assetgen");
        return 2;
    }
    try {
        assetgen::WriteAllAssets(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assetgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
