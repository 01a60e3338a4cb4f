/*
 * Turns paths into file URLs and back, and reads and writes whole files in binary mode, so that
 * bytes and line ends stay as they are.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/TEValues.h"

namespace test {

inline TEURL fileURL(const std::filesystem::path& path) {
  return TEAdopt(PLURLCreateWithFileSystemPath(TEStdStringToPLString(path.native())));
}

inline std::filesystem::path pathOf(PLTypeRef fileURL) {
  return TEPLStringToStdString(TEAdopt(PLURLCopyFileSystemPath(TECast<PLURLRef>(fileURL)))).value_or("");
}

/// Empty if there is no such file.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator(file), {}};
}

inline void writeFile(const std::filesystem::path& path, std::string_view content) {
  // The stream is a temporary, so the file is closed when this statement ends.
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace test
