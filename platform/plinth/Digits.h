// Numbers as text and as integers, the same in every locale and defined for every value.
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <string>

namespace pl {

/// Cuts off the fraction. A value out of range saturates, and NaN gives 0.
template <std::signed_integral Integer>
Integer truncate(double value) {
  using Limits = std::numeric_limits<Integer>;
  constexpr auto kLeast = static_cast<double>(Limits::min());
  if (std::isnan(value)) return 0;
  if (value <= kLeast) return Limits::min();
  return value >= -kLeast ? Limits::max() : static_cast<Integer>(value);
}

/// What std::to_chars writes for these arguments, however long.
template <class... Arguments>
std::string digits(Arguments... arguments) {
  std::string text;
  for (text.resize(text.capacity());; text.resize(text.size() * 2)) {
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), arguments...);
    if (error == std::errc()) {
      text.resize(end - text.data());
      return text;
    }
  }
}

/// The fewest digits that read back as the same value, with an exponent only when it is very large or small.
template <std::floating_point Real>
std::string shortestDigits(Real value) {
  constexpr double kLeastPlain = 1e-6;
  constexpr double kGreatestPlain = 1e16;
  if (std::isnan(value)) return "nan";
  const bool isPlain = std::abs(value) >= kLeastPlain && std::abs(value) <= kGreatestPlain;
  return isPlain ? digits(value, std::chars_format::fixed) : digits(value);
}

}  // namespace pl
