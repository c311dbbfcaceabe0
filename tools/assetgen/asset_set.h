// The list of files the generator makes and the call that writes them all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

// Names inside the data folder the game reads at start-up (the font is copied, not made).
std::vector<std::string> DataFileNames();
// Names inside the icon folder, for the desktop entry.
std::vector<std::string> IconFileNames();

// Writes every file of both lists, creating the folders as needed. Throws std::runtime_error
// (or std::filesystem::filesystem_error) on the first failure.
void WriteAllAssets(const std::filesystem::path& dataDir, const std::filesystem::path& iconDir);

}  // namespace assetgen
