#include "tests/support/Sandbox.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test {
namespace {

constexpr const char* kInheritedSandbox = "TEVRA_TEST_SANDBOX";

std::filesystem::path makeSandbox() {
  if (const char* inherited = std::getenv(kInheritedSandbox)) return inherited;

  std::string path = std::filesystem::temp_directory_path() / "tevra-test-XXXXXX";
  if (!mkdtemp(path.data())) throw std::runtime_error("Cannot create " + path);
  setenv(kInheritedSandbox, path.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
  setenv("no_proxy", "*", 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(sandbox(), ignored);
  });
  return path;
}

}  // namespace

const std::filesystem::path& sandbox() {
  static const auto* const path = new std::filesystem::path(makeSandbox());
  return *path;
}

}  // namespace test
