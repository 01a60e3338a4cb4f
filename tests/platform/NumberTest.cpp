/*
 * Checks how numbers keep their type, convert, compare and turn into text. number() creates one
 * from a C++ value and expectConversion() reads it back, both taking the number type from the C++
 * type through kTypeOf. The type of each literal therefore selects what is tested.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <cmath>

#include "platform/plinth/Support.h"

namespace {

using Number = pl::Ref<PLNumberRef>;

// The fallback for types not specialised below. PLNumberCreate sees only an address, so a T that
// relies on it must be a 64-bit integer.
template <class T>
constexpr PLNumberType kTypeOf = kPLNumberSInt64Type;
template <>
constexpr PLNumberType kTypeOf<int32_t> = kPLNumberSInt32Type;
template <>
constexpr PLNumberType kTypeOf<float> = kPLNumberFloatType;
template <>
constexpr PLNumberType kTypeOf<double> = kPLNumberDoubleType;

template <class T>
Number number(T value, PLNumberType type = kTypeOf<T>) {
  return pl::adopt(PLNumberCreate(type, &value));
}

// T comes from the expected value, so -3 asks for an int32_t. The converted value is checked even
// when the call reports a loss.
template <class T>
void expectConversion(const Number& from, T expected, bool isExact) {
  T value{};
  EXPECT_EQ(PLNumberGetValue(from.get(), kTypeOf<T>, &value), isExact) << expected;
  EXPECT_EQ(value, expected);
}

TEST(Number, RemembersItsType) {
  for (const int32_t value : {-1, 0, 127, 128}) {
    EXPECT_EQ(PLNumberGetType(number(value).get()), kPLNumberSInt32Type);
    EXPECT_EQ(PLNumberGetType(number<int64_t>(value).get()), kPLNumberSInt64Type);
    EXPECT_EQ(PLNumberGetType(number<PLIndex>(value, kPLNumberIndexType).get()), kPLNumberIndexType);
    EXPECT_EQ(PLNumberGetType(number<float>(value).get()), kPLNumberFloatType);
    expectConversion(number(value), value, true);
  }
}

TEST(Number, ConvertsToTheNearestValueAndReportsALoss) {
  expectConversion(number(-3.0), -3, true);
  // The fraction is cut towards zero: -3.9 gives -3, not -4.
  expectConversion(number(-3.9), -3, false);
  expectConversion(number(std::nan("")), 0, false);
  expectConversion(number(INT64_MAX), INT32_MAX, false);
  expectConversion(number(-1e300), INT32_MIN, false);
  // 2^63 is one more than INT64_MAX, so it is clamped with a loss, while -2^63 is exactly
  // INT64_MIN.
  expectConversion(number(0x1p63), INT64_MAX, false);
  expectConversion(number(-0x1p63), INT64_MIN, true);
  expectConversion(number(INT64_MAX), 0x1p63, false);
  expectConversion(number(0.1), 0.1F, false);
  expectConversion(number(0.1F), 0.1F, true);
  expectConversion(number(1e300), HUGE_VALF, false);
}

TEST(Number, IsComparedByValueWhateverItsType) {
  const std::pair<Number, Number> equal[] = {
      {number(1000), number(1000.0F)},
      {number(0), number(-0.0)},
      {number(INT64_MIN), number(-0x1p63)},
      {number(std::nan("")), number(-std::nanf(""))},
  };
  for (const auto& [a, b] : equal) {
    EXPECT_TRUE(PLEqual(a.get(), b.get()) && PLEqual(b.get(), a.get()));
    // Equal numbers need equal hashes, or a hashed lookup could miss one stored under another
    // type.
    EXPECT_EQ(PLHash(a.get()), PLHash(b.get()));
  }
  // A double cannot hold 2^53 + 1 and would round it to 2^53, so comparing both as doubles would
  // wrongly find them equal.
  EXPECT_FALSE(PLEqual(number((int64_t{1} << 53) + 1).get(), number(0x1p53).get()));
  EXPECT_FALSE(PLEqual(number(INT64_MAX).get(), number(INT64_MAX - 1).get()));
  EXPECT_FALSE(PLEqual(number(1).get(), kPLBooleanTrue));
}

TEST(Number, HasAnExactTextAndAReadableOne) {
  // The exact text keeps the digits that tell the value apart at its own precision, so 0.1F stays
  // 0.1. The readable one rounds to six decimals, which turns -1e-9 into 0 without a sign.
  const struct {
    Number value;
    const char* exact;
    const char* readable;
  } cases[] = {
      {number(INT64_MIN), "-9223372036854775808", "-9223372036854775808"},
      {number(1'450'000'000.0), "1450000000", "1450000000"},
      {number(0.1 + 0.2), "0.30000000000000004", "0.3"},
      {number(0.1F), "0.1", "0.1"},
      {number(2.0 / 3), "0.6666666666666666", "0.666667"},
      {number(-1e-9), "-1e-09", "0"},
      {number(1e20), "1e+20", "100000000000000000000"},
      {number(0.0), "0", "0"},
      {number(-HUGE_VAL), "-inf", "-inf"},
      {number(-std::nan("")), "nan", "nan"},
  };
  for (const auto& [value, exact, readable] : cases) {
    EXPECT_EQ(pl::text(pl::adopt(PLCopyDescription(value.get())).get()), exact);
    EXPECT_EQ(pl::text(pl::adopt(PLNumberFormatterCreateStringWithNumber(value.get())).get()), readable);
  }
}

}  // namespace
