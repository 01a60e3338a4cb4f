#pragma once

#include <filesystem>

namespace test {

/// The test's own empty directory, which also holds its preferences and is deleted when the test ends.
/// A process that the test launches shares it, and so finds what the test stored.
const std::filesystem::path& sandbox();

}  // namespace test
