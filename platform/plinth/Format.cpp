/*
 * Builds strings from printf-like formats. The formatter walks the format once, copies plain text,
 * parses each conversion and asks a callback for the argument that belongs to it. One callback
 * reads a C argument list, where letter and length decide the type to fetch; the other walks an
 * array of values that carry their own kind. Arguments are taken strictly in the order of the
 * format, including those for a width or precision given as a star.
 */
#include <TevraPlatform/PLString.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/plinth/Conversion.h"
#include "platform/plinth/Support.h"
#include "platform/plinth/Unicode.h"

namespace {

using pl::Conversion;

/// Yields the next argument, given the letter and the length modifier of the conversion that wants it.
using NextValue = std::function<std::optional<PLFormatValue>(char letter, std::string_view length)>;

// The letters that may end a conversion. readArgument fetches a double for those it has no case
// for, which are f, e and g, so a new letter of another type needs its own case there.
constexpr std::string_view kLetters = "diuxXcfegsp@";
constexpr std::string_view kLengthLetters = "hljztq";

/// The greatest width or precision, so that a wild one cannot use up the memory.
constexpr int64_t kMaxCount = 1 << 20;

class Formatter {
 public:
  Formatter(std::string_view format, NextValue nextValue) : rest_(format), nextValue_(std::move(nextValue)) {}

  std::string run() {
    std::string out;
    while (true) {
      out += take(rest_.find('%'));
      // Remembers the text from the percent sign on, so that a failed conversion is output as it
      // stands with all that follows: "%d of %y: %d" with 3 gives "3 of %y: %d". At the end of the
      // format it is empty.
      const std::string_view unread = rest_;
      // After a conversion that is not understood there is no knowing where the next argument lies.
      if (!skip('%') || !writeConversion(out)) return out += unread;
    }
  }

 private:
  bool writeConversion(std::string& out) {
    if (skip('%')) {
      out += '%';
      return true;
    }
    Conversion conversion = takeLayout();
    const std::string_view length = takeAnyOf(kLengthLetters);
    // Also true at the end of the format, so the next line has a character to take.
    if (rest_.find_first_of(kLetters) != 0) return false;
    conversion.letter = take(1).front();
    conversion.write(out, nextValue_(conversion.letter, length));
    return true;
  }

  // The order of the steps is the order in the format, which matters because a star consumes an
  // argument. A negative width, possible only through a star, means left alignment: -5 gives a
  // width of 5. A negative precision counts as none, while a lone point gives 0.
  Conversion takeLayout() {
    const std::string_view flags = takeAnyOf("-0+ #");
    const auto has = [&](char flag) { return flags.find(flag) != std::string_view::npos; };
    const int width = takeCount();
    const int precision = skip('.') ? takeCount() : -1;
    return {.alignsLeft = has('-') || width < 0,
            .padsWithZeros = has('0'),
            .showsPlus = has('+'),
            .showsSpace = has(' '),
            .showsBase = has('#'),
            .width = static_cast<size_t>(std::abs(width)),
            .precision = precision < 0 ? std::nullopt : std::optional(precision)};
  }

  int takeCount() {
    // Asks for a plain int, the type that C prescribes for a star.
    if (skip('*')) return countFrom(nextValue_('d', ""));
    int64_t count = 0;
    // Limited after each digit, so that the product cannot overflow however many digits follow.
    for (const char digit : takeAnyOf("0123456789")) count = std::min(count * 10 + (digit - '0'), kMaxCount);
    return static_cast<int>(count);
  }

  static int countFrom(const std::optional<PLFormatValue>& value) {
    // The limits also make the result fit an int whose absolute value exists. A missing argument
    // or one of another kind counts as 0.
    if (value && value->kind == kPLFormatSigned) return std::clamp(value->as.signedValue, -kMaxCount, kMaxCount);
    if (value && value->kind == kPLFormatUnsigned) return std::min<uint64_t>(value->as.unsignedValue, kMaxCount);
    return 0;
  }

  // A count past the end, such as npos from a failed search, takes all that is left.
  std::string_view take(size_t count) {
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(taken.size());
    return taken;
  }

  std::string_view takeAnyOf(std::string_view characters) { return take(rest_.find_first_not_of(characters)); }

  // The call to take is there to move past the character; its test always holds once the character
  // has matched.
  bool skip(char character) { return rest_.starts_with(character) && !take(1).empty(); }

  std::string_view rest_;
  NextValue nextValue_;
};

template <class Next>
PLStringRef createFormatted(const char* format, Next nextValue) {
  if (!format) return nullptr;
  return pl::unlessOutOfMemory([&] {
    const std::string text = Formatter(format, nextValue).run();
    auto string = pl::makeString(text);
    // A C string argument may bring in any bytes. If no string can be made of the text as it is, a
    // repaired one is tried.
    return string ? string.detach() : pl::makeString(pl::unicode::repair(text)).detach();
  });
}

/// Reads an integer of the size that a length modifier names. The types are all signed or all unsigned.
template <class Int, class Char, class Short, class Long, class LongLong>
LongLong readInteger(va_list* arguments, std::string_view length) {
  // Variadic calls promote small integers to int, so they are fetched as such and then narrowed:
  // 300 under "hh" gives 44 when signed.
  if (length == "hh") return static_cast<Char>(va_arg(*arguments, Int));
  if (length == "h") return static_cast<Short>(va_arg(*arguments, Int));
  if (length.empty()) return va_arg(*arguments, Int);
  if (length == "l" || length == "z" || length == "t") return va_arg(*arguments, Long);
  return va_arg(*arguments, LongLong);
}

// Takes the list by pointer, so that each fetch moves the caller's list on to the next argument.
PLFormatValue readArgument(va_list* arguments, char letter, std::string_view length) {
  switch (letter) {
    case 'd':
    case 'i':
    case 'c':
      return {kPLFormatSigned, {.signedValue = readInteger<int, int8_t, int16_t, long, int64_t>(arguments, length)}};
    case 'u':
    case 'x':
    case 'X':
      return {kPLFormatUnsigned,
              {.unsignedValue = readInteger<unsigned, uint8_t, uint16_t, unsigned long, uint64_t>(arguments, length)}};
    case 's':
      return {kPLFormatCString, {.cString = va_arg(*arguments, const char*)}};
    case '@':
      return {kPLFormatObject, {.object = va_arg(*arguments, PLTypeRef)}};
    case 'p':
      return {kPLFormatPointer, {.pointer = va_arg(*arguments, const void*)}};
    default:
      return {kPLFormatDouble, {.doubleValue = va_arg(*arguments, double)}};
  }
}

}  // namespace

PLStringRef PLStringCreateWithFormat(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const PLStringRef string = createFormatted(
      format, [&](char letter, std::string_view length) { return readArgument(&arguments, letter, length); });
  va_end(arguments);
  return string;
}

PLStringRef PLStringCreateWithFormatAndArguments(const char* format, const PLFormatValue* values, PLIndex count) {
  // Lives outside the callback, which refers to it, so copies of the callback share one position.
  // Once the values run out, each further request yields none.
  PLIndex next = 0;
  return createFormatted(format, [&](char /*letter*/, std::string_view /*length*/) {
    return values && next < count ? std::optional(values[next++]) : std::nullopt;
  });
}
