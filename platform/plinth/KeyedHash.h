#pragma once

#include <cstddef>
#include <string_view>

namespace pl {

/// A hash under a key that each process draws at random, so that nobody can prepare a file whose dictionary keys
/// all collide, and which takes quadratic time to read.
size_t keyedHash(std::string_view bytes);

}  // namespace pl
