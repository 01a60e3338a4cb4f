#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <vector>

#include "platform/plinth/Support.h"

namespace {

using namespace std::string_view_literals;
using pl::adopt;
using pl::makeString;
using pl::text;
using Units = std::vector<uint16_t>;

pl::Ref<PLStringRef> fromUnits(const Units& units) {
  return adopt(PLStringCreateWithCharacters(units.data(), std::ssize(units)));
}

Units unitsOf(PLStringRef string) {
  Units units(PLStringGetLength(string));
  EXPECT_TRUE(PLStringGetCharacters(string, {0, std::ssize(units)}, units.data()));
  return units;
}

TEST(String, ConvertsBetweenUTF8AndUTF16) {
  const std::pair<std::string_view, Units> cases[] = {
      {"", {}},
      {"a\0b"sv, {'a', 0, 'b'}},
      {"\x7F\xC2\x80\xDF\xBF", {0x7F, 0x80, 0x7FF}},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF", {0x800, 0xD7FF, 0xFFFF}},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
      {"1234567é", {'1', '2', '3', '4', '5', '6', '7', 0xE9}},
  };
  for (const auto& [utf8, units] : cases) {
    EXPECT_EQ(unitsOf(makeString(utf8).get()), units);
    EXPECT_EQ(text(fromUnits(units).get()), utf8);
  }
}

TEST(String, RefusesInvalidUTF8) {
  for (const char* bytes : {"\x80", "\xC3", "\xC3(", "\xC0\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
                            "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF", "123\xFF and more than a word"}) {
    EXPECT_FALSE(makeString(bytes)) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(PLStringCreateWithBytes("a", -1), nullptr);
  EXPECT_EQ(PLStringCreateWithBytes(nullptr, 1), nullptr);
}

TEST(String, CopiesOnlyRangesInsideIt) {
  Units units(2);
  ASSERT_TRUE(PLStringGetCharacters(PLSTR("é😀z"), {2, 2}, units.data()));
  EXPECT_EQ(units, (Units{0xDE00, 'z'}));
  ASSERT_TRUE(PLStringGetCharacters(PLSTR("abcd"), {1, 2}, units.data()));
  for (const PLRange range : {PLRange{3, 2}, {-1, 2}, {1, -1}, {LONG_MAX, 2}, {2, LONG_MAX}}) {
    EXPECT_FALSE(PLStringGetCharacters(PLSTR("abcd"), range, units.data()));
  }
  EXPECT_EQ(units, (Units{'b', 'c'}));
}

TEST(String, KeepsALoneSurrogateUntilItsPartnerIsAppended) {
  const auto string = adopt(PLStringCreateMutableCopy(PLSTR("a")));
  PLStringAppend(string.get(), fromUnits({0xD83D}).get());
  EXPECT_EQ(unitsOf(string.get()), (Units{'a', 0xD83D}));
  EXPECT_EQ(PLStringGetCString(string.get(), nullptr), nullptr);
  EXPECT_EQ(text(adopt(PLStringCreateWithFormat("%@!", string.get())).get()), "a\uFFFD!");

  PLStringAppend(string.get(), fromUnits({0xDE00}).get());
  EXPECT_STREQ(PLStringGetCString(string.get(), nullptr), "a😀");
  EXPECT_TRUE(PLEqual(string.get(), PLSTR("a😀")));
}

TEST(String, ChangesWithoutTouchingItsCopies) {
  const auto string = adopt(PLStringCreateMutableCopy(PLSTR("ten bytes.")));
  const auto copy = adopt(PLStringCreateCopy(string.get()));
  EXPECT_EQ(PLHash(string.get()), PLHash(copy.get()));

  PLStringAppend(string.get(), string.get());
  PLStringAppend(const_cast<PLMutableStringRef>(copy.get()), PLSTR("ignored"));
  EXPECT_EQ(text(string.get()), "ten bytes.ten bytes.");
  EXPECT_EQ(PLHash(string.get()), PLHash(PLSTR("ten bytes.ten bytes.")));
  EXPECT_EQ(text(copy.get()), "ten bytes.");
}

TEST(String, HasOneImmortalConstantForEachText) {
  const PLStringRef constant = PLSTR("constant");
  for (int i = 0; i < 3; ++i) PLRelease(constant);
  EXPECT_EQ(PLStringMakeConstant(std::string("constant").c_str()), constant);
  EXPECT_EQ(text(constant), "constant");
}

TEST(String, OrdersByCodePoint) {
  const PLStringRef ascending[] = {nullptr,     PLSTR(""),  PLSTR("B"),      PLSTR("a"),
                                   PLSTR("ab"), PLSTR("é"), PLSTR("\uFFFD"), PLSTR("😀")};
  for (size_t i = 1; i < std::size(ascending); ++i) {
    EXPECT_LT(PLStringCompare(ascending[i - 1], ascending[i], false), 0) << i;
    EXPECT_GT(PLStringCompare(ascending[i], ascending[i - 1], false), 0) << i;
  }
  EXPECT_EQ(PLStringCompare(PLSTR("AdZ"), PLSTR("aDz"), true), 0);
  EXPECT_LT(PLStringCompare(PLSTR("a"), PLSTR("B"), true), 0);
  EXPECT_LT(PLStringCompare(PLSTR("z"), PLSTR("É"), true), 0);
  EXPECT_NE(PLStringCompare(PLSTR("é"), PLSTR("É"), true), 0);
}

TEST(String, ReadsTheDecimalNumberAtItsStart) {
  const std::pair<const char*, double> cases[] = {
      {"0.1", 0.1},
      {" -2.5e2x", -250},
      {"+.5", 0.5},
      {"1,5", 1},
      {"3-4", 3},
      {"7e", 7},
      {"0x10", 0},
      {"", 0},
      {"-", 0},
      {"+-1", 0},
      {"inf", 0},
      {"nan", 0},
      {"-1e999", -INFINITY},
      {"1e-999", 0},
  };
  for (const auto& [string, value] : cases)
    EXPECT_EQ(PLStringGetDoubleValue(makeString(string).get()), value) << string;
}

}  // namespace
