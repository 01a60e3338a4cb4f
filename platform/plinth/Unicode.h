// Conversions between UTF-8 and UTF-16.
//
// A string is stored as "loose" UTF-8, in which a lone surrogate has the three bytes that its value calls for.
// Any run of UTF-16 units then has exactly one stored form, and the order of bytes is that of code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pl::unicode {

/// Whether every byte is below 0x80.
bool isASCII(std::string_view text);

/// The text's length in UTF-16 units; nothing when it is not valid UTF-8.
std::optional<size_t> measure(std::string_view text);

/// The text with U+FFFD in place of whatever is not valid UTF-8.
std::string repair(std::string_view text);

/// The units as loose UTF-8.
std::string fromUnits(std::span<const uint16_t> units);

/// Fills `units` from loose UTF-8, starting at the unit `first`. The text must be long enough.
void copyUnits(std::string_view text, size_t first, std::span<uint16_t> units);

}  // namespace pl::unicode
