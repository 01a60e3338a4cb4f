#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

/// The process's own, which is deleted at exit.
inline const std::filesystem::path& temporaryDirectory() {
  static const struct Temporary {
    Temporary() {
      std::string name = std::filesystem::temp_directory_path() / "tevra-bench-XXXXXX";
      if (!mkdtemp(name.data())) throw std::runtime_error("Cannot create " + name);
      path = name;
    }
    ~Temporary() { std::filesystem::remove_all(path); }

    std::filesystem::path path;
  } temporary;
  return temporary.path;
}

}  // namespace bench
