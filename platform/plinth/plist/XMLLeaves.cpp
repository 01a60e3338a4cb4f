#include "platform/plinth/plist/XMLLeaves.h"

#include <TevraPlatform/PLTime.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>

#include "platform/plinth/Digits.h"
#include "platform/plinth/Support.h"

namespace pl::plist::xml {
namespace {

using namespace std::chrono;

constexpr sys_days kReferenceDay = 2001y / January / 1;
constexpr seconds kEarliestTime = sys_days(1y / January / 1) - kReferenceDay;
constexpr seconds kEndOfTime = sys_days(10000y / January / 1) - kReferenceDay;

bool isDigit(char character) {
  return character >= '0' && character <= '9';
}

std::string_view withoutPlus(std::string_view text) {
  return text.substr(text.starts_with('+') && !text.starts_with("+-") ? 1 : 0);
}

/// Nothing unless the whole text is a number that T can hold.
template <class T, class... Format>
std::optional<T> parse(std::string_view text, Format... format) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format...);
  return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

}  // namespace

std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? "" : text.substr(first, text.find_last_not_of(kWhiteSpace) + 1 - first);
}

Value parseString(std::string_view text) {
  return ownValue(makeString(text).detach());
}

Value parseData(std::string_view text) {
  std::string base64(text);
  std::erase_if(base64, [](char character) { return kWhiteSpace.find(character) != std::string_view::npos; });
  auto data = adopt<PLTypeRef>(PLDataCreateWithBase64String(makeString(base64).get()));
  if (!data) throw Failure("Data is not in base64");
  return data;
}

Value parseInteger(std::string_view text) {
  text = withoutPlus(trim(text));
  const bool isHexadecimal = text.starts_with("0x") || text.starts_with("0X");
  if (const auto value = isHexadecimal ? parse<int64_t>(text.substr(2), 16) : parse<int64_t>(text)) {
    return makeInteger(*value);
  }
  if (!std::ranges::all_of(text.substr(text.starts_with('-') ? 1 : 0), isDigit)) throw Failure("An integer is damaged");
  return parseReal(text);
}

Value parseReal(std::string_view text) {
  const auto value = parse<double>(withoutPlus(trim(text)));
  if (!value) throw Failure("A number is damaged or out of range");
  return makeReal(*value);
}

Value parseDate(std::string_view text) {
  constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
  text = trim(text);
  const auto fits = [](char found, char wanted) { return wanted == '0' ? isDigit(found) : found == wanted; };
  if (!std::ranges::equal(text, kShape, fits)) throw Failure("A date is damaged");

  const auto nextField = [&text](size_t width) {
    const int field = parse<int>(text.substr(0, width)).value_or(0);
    text.remove_prefix(width + 1);
    return field;
  };
  const year_month_day date{year(nextField(4)), month(nextField(2)), day(nextField(2))};
  const hours hour(nextField(2));
  const minutes minute(nextField(2));
  const seconds second(nextField(2));
  if (!date.ok() || hour >= 24h || minute >= 60min || second > 60s) throw Failure("A date does not exist");
  return ownValue(PLDateCreate((sys_days(date) - kReferenceDay + hour + minute + second).count()));
}

std::string formatString(PLStringRef string) {
  const std::string_view plain = text(string);
  const auto isControl = [](uint8_t byte) { return byte < ' ' && kWhiteSpace.find(byte) == std::string_view::npos; };
  const auto holds = [plain](std::string_view character) { return plain.find(character) != std::string_view::npos; };
  if (!PLStringGetCString(string, nullptr) || std::ranges::any_of(plain, isControl) || holds("\uFFFE") ||
      holds("\uFFFF")) {
    throw Failure("A string holds a character that XML cannot");
  }

  // A reader would take a bare carriage return for a line feed.
  constexpr std::string_view kSpecial = "&<>\r";
  constexpr std::array kEscapes = {"&amp;", "&lt;", "&gt;", "&#13;"};
  std::string escaped;
  for (const char character : plain) {
    if (const size_t special = kSpecial.find(character); special != std::string_view::npos) {
      escaped += kEscapes[special];
    } else {
      escaped += character;
    }
  }
  return escaped;
}

std::string formatData(PLDataRef data) {
  return std::string(text(own(PLDataCreateBase64String(data)).get()));
}

std::string formatNumber(PLNumberRef number) {
  return isInteger(number) ? digits(integerOf(number)) : shortestDigits(realOf(number));
}

std::string formatDate(PLDateRef date) {
  const duration<double> time(PLDateGetAbsoluteTime(date));
  if (!std::isfinite(time.count()) || time < kEarliestTime || time >= kEndOfTime) {
    throw Failure("A date is outside the years 1 to 9999");
  }

  const sys_seconds instant = kReferenceDay + floor<seconds>(time);
  const sys_days midnight = floor<days>(instant);
  const year_month_day calendar(midnight);
  const hh_mm_ss clock(instant - midnight);
  const auto formatted = own(PLStringCreateWithFormat(
      "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(calendar.year()), static_cast<unsigned>(calendar.month()),
      static_cast<unsigned>(calendar.day()), static_cast<int>(clock.hours().count()),
      static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())));
  return std::string(text(formatted.get()));
}

}  // namespace pl::plist::xml
