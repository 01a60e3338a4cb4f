// Whole files. Each function throws std::system_error when it fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pl {

/// Refuses all but regular files: a pipe or a device might never come to an end.
std::string readFile(const std::filesystem::path& path);

/// Puts a new file that only its owner can read in the place of `path`, or changes nothing.
void replaceFile(const std::filesystem::path& path, std::string_view content);

void removeFile(const std::filesystem::path& path);

/// Creates what is missing of a directory and its parents, for their owner only.
void makeDirectories(const std::filesystem::path& path);

}  // namespace pl
