/*
 * Implements numbers and booleans as objects. A number holds either a 64-bit integer or a double,
 * along with the type it was created as, and converts to the type asked for while reporting
 * whether the value survived exactly. Equality and hashing go by value across types, so 1 and 1.0
 * are the same key. Small integers come from shared objects, and the two booleans are single
 * objects known by their address.
 */
#include <TevraPlatform/PLNumber.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/plinth/Digits.h"
#include "platform/plinth/Support.h"

namespace {

bool isSameReal(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

/// Exact, although neither type holds all the values of the other.
bool isSameValue(int64_t integer, double real) {
  constexpr double kBeyondIntegers = 0x1p63;
  // The first test keeps the cast back to an integer within range. The second alone is too lax,
  // since large integers round: 9007199254740993 becomes 9007199254740992.0, and only the cast
  // back reveals the difference.
  return real < kBeyondIntegers && static_cast<double>(integer) == real && static_cast<int64_t>(real) == integer;
}

}  // namespace

struct PLNumber final : pl::Object {
  static constexpr pl::Type kType = pl::Type::Number;

  PLNumber(PLNumberType type, int64_t value, pl::Kind kind = pl::Kind::Immutable)
      : Object(kType, kind), numberType_(type), integer_(value) {}
  PLNumber(PLNumberType type, double value) : Object(kType), numberType_(type), real_(value) {}

  PLNumberType numberType() const { return static_cast<PLNumberType>(numberType_); }
  bool isReal() const { return numberType_ == kPLNumberFloatType || numberType_ == kPLNumberDoubleType; }

  /// The nearest that a T can come to the value.
  template <class T>
  T to() const {
    if constexpr (std::floating_point<T>) {
      return isReal() ? static_cast<T>(real_) : static_cast<T>(integer_);
    } else {
      using Limits = std::numeric_limits<T>;
      // Drops the fraction and stops at the limits: 2.9 gives 2, and 1e300 the greatest T.
      if (isReal()) return pl::truncate<T>(real_);
      // As a 32-bit integer, 5000000000 gives 2147483647 instead of wrapping round.
      return static_cast<T>(std::clamp<int64_t>(integer_, Limits::min(), Limits::max()));
    }
  }

  /// NaN is taken to have its own value, so that a container that holds it equals its copy.
  bool hasValue(std::floating_point auto value) const {
    return isReal() ? isSameReal(real_, value) : isSameValue(integer_, value);
  }
  bool hasValue(std::integral auto value) const { return isReal() ? isSameValue(value, real_) : integer_ == value; }

  // Hands the value over in the form it is stored in, so nothing is rounded before the comparison.
  // The number types themselves are not compared.
  bool equals(const Object& other) const override {
    const auto& number = static_cast<const PLNumber&>(other);
    return isReal() ? number.hasValue(real_) : number.hasValue(integer_);
  }

  // Goes through double because an integer and a real that are equal must hash alike. Large
  // integers that round to the same double only collide. NaN, which equals itself here, gets one
  // fixed hash.
  size_t hash() const override { return std::isnan(to<double>()) ? 0 : std::hash<double>()(to<double>()); }

  void describe(std::string& out) const override {
    if (numberType_ == kPLNumberFloatType) {
      // Digits are chosen for a float: 0.1f widened to double would otherwise show as
      // 0.10000000149011612.
      out += pl::shortestDigits(to<float>());
    } else {
      out += isReal() ? pl::shortestDigits(real_) : pl::digits(integer_);
    }
  }

 private:
  // One byte, which fits into the padding at the end of Object.
  const uint8_t numberType_;
  // isReal tells which member is in use, and must be asked before either is read.
  union {
    int64_t integer_;
    double real_;
  };
};

struct PLBoolean final : pl::Object {
  static constexpr pl::Type kType = pl::Type::Boolean;

  constexpr explicit PLBoolean(pl::Kind kind) : Object(kType, kind) {}

  void describe(std::string& out) const override { out += this == kPLBooleanTrue ? "true" : "false"; }
};

namespace {

constinit pl::Immortal<PLBoolean> trueObject;
constinit pl::Immortal<PLBoolean> falseObject;

/// Enumerations, counts and sizes are mostly small, and share objects that cost no allocation.
template <PLNumberType kNumberType>
PLNumberRef createInteger(int64_t value) {
  constexpr int64_t kSharedCount = 128;
  // Only 0 to 127 are shared.
  if (value < 0 || value >= kSharedCount) return pl::create<PLNumber>(kNumberType, value);

  // Each number type has its own array, filled on first use, so a shared object still reports the
  // type it was asked for.
  static const auto shared = [] {
    std::array<PLNumberRef, kSharedCount> numbers{};
    for (int64_t i = 0; i < kSharedCount; ++i) numbers[i] = pl::create<PLNumber>(kNumberType, i, pl::Kind::Immortal);
    return numbers;
  }();
  return shared[value];
}

template <class T>
T load(const void* address) {
  // Copied bytewise, so the address need not be aligned for a T.
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

template <class T>
bool store(const PLNumber& number, void* address) {
  const T value = number.to<T>();
  // The nearest value is stored even when the result is false: 2.5 read as an integer stores 2. A
  // null address only asks whether the value would fit.
  if (address) std::memcpy(address, &value, sizeof value);
  return number.hasValue(value);
}

std::string readableDigits(double value) {
  constexpr int kDecimals = 6;
  std::string text = pl::digits(value, std::chars_format::fixed, kDecimals);
  // With six decimals there is always a point to stop at, so 100 keeps its zeros. From "2.500000"
  // this leaves "2.5", and from "3.000000" it leaves "3.", whose point goes next. A tiny negative
  // value ends as "-0", which loses its sign.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text == "-0" ? "0" : text;
}

}  // namespace

PLTypeID PLNumberGetTypeID() {
  return static_cast<PLTypeID>(PLNumber::kType);
}

PLNumberRef PLNumberCreate(PLNumberType type, const void* value) {
  if (!value) return nullptr;
  switch (type) {
    case kPLNumberSInt32Type:
      return createInteger<kPLNumberSInt32Type>(load<int32_t>(value));
    case kPLNumberSInt64Type:
      return createInteger<kPLNumberSInt64Type>(load<int64_t>(value));
    case kPLNumberIndexType:
      return createInteger<kPLNumberIndexType>(load<PLIndex>(value));
    case kPLNumberFloatType:
      return pl::create<PLNumber>(type, double{load<float>(value)});
    case kPLNumberDoubleType:
      return pl::create<PLNumber>(type, load<double>(value));
  }
  // Reached by a type that is none of those above.
  return nullptr;
}

PLNumberType PLNumberGetType(PLNumberRef number) {
  return pl::as<PLNumber>(number) ? number->numberType() : PLNumberType();
}

bool PLNumberGetValue(PLNumberRef number, PLNumberType type, void* value) {
  if (!pl::as<PLNumber>(number)) return false;
  switch (type) {
    case kPLNumberSInt32Type:
      return store<int32_t>(*number, value);
    case kPLNumberSInt64Type:
      return store<int64_t>(*number, value);
    case kPLNumberFloatType:
      return store<float>(*number, value);
    case kPLNumberIndexType:
      return store<PLIndex>(*number, value);
    case kPLNumberDoubleType:
      return store<double>(*number, value);
  }
  return false;
}

PLStringRef PLNumberFormatterCreateStringWithNumber(PLNumberRef number) {
  if (!pl::as<PLNumber>(number)) return nullptr;
  const auto value = number->to<double>();
  // Integers, infinities and NaN have no decimals to trim and take their ordinary description.
  if (!number->isReal() || !std::isfinite(value)) return PLCopyDescription(number);
  return pl::unlessOutOfMemory([&] { return pl::makeString(readableDigits(value)).detach(); });
}

const PLBooleanRef kPLBooleanTrue = &trueObject.object;
const PLBooleanRef kPLBooleanFalse = &falseObject.object;

PLTypeID PLBooleanGetTypeID() {
  return static_cast<PLTypeID>(PLBoolean::kType);
}

bool PLBooleanGetValue(PLBooleanRef boolean) {
  // Compares addresses, so null and anything else that is not the one true object give false.
  return boolean == kPLBooleanTrue;
}
