#pragma once

#include <cmath>

#include "foundation/TEDictionary.h"

/// For times and lifetimes from the store or from storage. Infinity and NaN count as absent, since no later time
/// would ever win a comparison with them.
inline std::optional<double> TEFiniteNumber(const TEDictionary& dictionary, PLTypeRef key) {
  const std::optional<double> number = dictionary.number(key);
  return number && std::isfinite(*number) ? number : std::nullopt;
}
