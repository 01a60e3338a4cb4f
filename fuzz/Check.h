#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

/// Something that must hold whatever the input. If it does not, libFuzzer keeps that input.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "This does not hold: %s\n", property);
  std::abort();
}

}  // namespace fuzz
