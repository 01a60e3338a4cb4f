// The text inside the elements of the XML format, to and from values.
#pragma once

#include <string>
#include <string_view>

#include "platform/plinth/plist/Tree.h"

namespace pl::plist::xml {

inline constexpr std::string_view kWhiteSpace = " \t\r\n";

/// Without the white space at both ends.
std::string_view trim(std::string_view text);

Value parseString(std::string_view text);
Value parseData(std::string_view text);

/// Decimal, or hexadecimal after "0x". A decimal integer beyond 64 signed bits becomes the nearest double.
Value parseInteger(std::string_view text);
Value parseReal(std::string_view text);

/// ISO 8601 in UTC, as "2015-12-18T18:30:00Z".
Value parseDate(std::string_view text);

/// Escapes the string. Throws when it holds a character that XML cannot, even escaped.
std::string formatString(PLStringRef string);
std::string formatData(PLDataRef data);
std::string formatNumber(PLNumberRef number);

/// Drops the fraction of a second. Throws outside the years 1 to 9999.
std::string formatDate(PLDateRef date);

}  // namespace pl::plist::xml
