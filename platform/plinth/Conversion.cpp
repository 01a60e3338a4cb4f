#include "platform/plinth/Conversion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/plinth/Digits.h"
#include "platform/plinth/Object.h"

namespace pl {
namespace {

constexpr std::string_view kMissing = "(null)";
constexpr int kDefaultPrecision = 6;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

/// A converted value before it is padded to its width.
struct Field {
  std::string_view prefix;  ///< The sign or the base, which stands before any padding zeros.
  std::string body;
  bool takesZeros = false;
};

bool isNumber(const PLFormatValue& value) {
  return value.kind == kPLFormatSigned || value.kind == kPLFormatUnsigned || value.kind == kPLFormatDouble;
}

double toDouble(const PLFormatValue& number) {
  if (number.kind == kPLFormatSigned) return static_cast<double>(number.as.signedValue);
  return number.kind == kPLFormatUnsigned ? static_cast<double>(number.as.unsignedValue) : number.as.doubleValue;
}

/// The number as a whole one, in two's complement.
uint64_t toBits(const PLFormatValue& number) {
  if (number.kind == kPLFormatSigned) return number.as.signedValue;
  return number.kind == kPLFormatUnsigned ? number.as.unsignedValue : truncate<int64_t>(number.as.doubleValue);
}

std::string_view sign(const Conversion& conversion, bool isNegative) {
  if (isNegative) return "-";
  if (conversion.showsPlus) return "+";
  return conversion.showsSpace ? " " : "";
}

Field integerField(const Conversion& conversion, std::string_view prefix, uint64_t magnitude, int base) {
  std::string body = magnitude == 0 ? std::string() : digits(magnitude, base);
  const size_t leastDigits = conversion.precision.value_or(1);
  if (body.size() < leastDigits) body.insert(0, leastDigits - body.size(), '0');
  return {prefix, std::move(body), !conversion.precision};
}

Field signedField(const Conversion& conversion, const PLFormatValue& number) {
  const uint64_t bits = toBits(number);
  const bool isNegative = number.kind != kPLFormatUnsigned && static_cast<int64_t>(bits) < 0;
  return integerField(conversion, sign(conversion, isNegative), isNegative ? -bits : bits, kDecimal);
}

Field hexadecimalField(const Conversion& conversion, uint64_t bits) {
  const bool isUpperCase = conversion.letter == 'X';
  const std::string_view base = isUpperCase ? "0X" : "0x";
  Field field = integerField(conversion, conversion.showsBase && bits != 0 ? base : "", bits, kHexadecimal);
  for (char& digit : field.body) {
    if (isUpperCase && digit >= 'a') digit = static_cast<char>(digit - 'a' + 'A');
  }
  return field;
}

Field realField(const Conversion& conversion, double value, std::chars_format format) {
  return {sign(conversion, std::signbit(value) && !std::isnan(value)),
          digits(std::abs(value), format, conversion.precision.value_or(kDefaultPrecision)), std::isfinite(value)};
}

/// Nothing when the conversion is not one for numbers.
std::optional<Field> numberField(const Conversion& conversion, const PLFormatValue& number) {
  switch (conversion.letter) {
    case 'd':
    case 'i':
      return signedField(conversion, number);
    case 'u':
      return integerField(conversion, "", toBits(number), kDecimal);
    case 'x':
    case 'X':
      return hexadecimalField(conversion, toBits(number));
    case 'c':
      return Field{.body = {static_cast<char>(toBits(number))}};
    case 'f':
      return realField(conversion, toDouble(number), std::chars_format::fixed);
    case 'e':
      return realField(conversion, toDouble(number), std::chars_format::scientific);
    case 'g':
      return realField(conversion, toDouble(number), std::chars_format::general);
    default:
      return std::nullopt;
  }
}

std::string addressText(const void* address) {
  return "0x" + digits(reinterpret_cast<uintptr_t>(address), kHexadecimal);
}

std::string cStringText(const Conversion& conversion, const char* text) {
  if (!text) return std::string(kMissing);
  // With a precision, the text need not end in a zero.
  if (conversion.letter == 's' && conversion.precision) return {text, strnlen(text, *conversion.precision)};
  return text;
}

std::string objectText(PLTypeRef object) {
  if (!object) return std::string(kMissing);
  std::string text;
  static_cast<const Object*>(object)->describe(text);
  return text;
}

std::string plainText(const Conversion& conversion, const PLFormatValue& value) {
  const bool wantsAddress = conversion.letter == 'p';
  switch (value.kind) {
    case kPLFormatSigned:
      return digits(value.as.signedValue);
    case kPLFormatUnsigned:
      return digits(value.as.unsignedValue);
    case kPLFormatDouble:
      return shortestDigits(value.as.doubleValue);
    case kPLFormatCString:
      return wantsAddress ? addressText(value.as.cString) : cStringText(conversion, value.as.cString);
    case kPLFormatObject:
      return wantsAddress ? addressText(value.as.object) : objectText(value.as.object);
    case kPLFormatPointer:
      return addressText(value.as.pointer);
  }
  return std::string(kMissing);
}

Field convert(const Conversion& conversion, const std::optional<PLFormatValue>& value) {
  if (!value) return {.body = std::string(kMissing)};
  if (isNumber(*value)) {
    if (auto field = numberField(conversion, *value)) return std::move(*field);
  }
  return {.body = plainText(conversion, *value)};
}

}  // namespace

void Conversion::write(std::string& out, const std::optional<PLFormatValue>& value) const {
  const Field field = convert(*this, value);
  const size_t padding = width - std::min(width, field.prefix.size() + field.body.size());
  if (alignsLeft) {
    out.append(field.prefix).append(field.body).append(padding, ' ');
  } else if (padsWithZeros && field.takesZeros) {
    out.append(field.prefix).append(padding, '0').append(field.body);
  } else {
    out.append(padding, ' ').append(field.prefix).append(field.body);
  }
}

}  // namespace pl
