#pragma once

#include <TevraPlatform/PLString.h>

#include <cstddef>
#include <optional>
#include <string>

namespace pl {

/// One conversion of a format, such as "%-8.3f".
struct Conversion {
  bool alignsLeft = false;
  bool padsWithZeros = false;
  bool showsPlus = false;
  bool showsSpace = false;
  bool showsBase = false;
  size_t width = 0;
  std::optional<int> precision;
  char letter = 0;

  /// Appends the value as this conversion asks or, if the two do not suit each other, in the value's own way.
  void write(std::string& out, const std::optional<PLFormatValue>& value) const;
};

}  // namespace pl
