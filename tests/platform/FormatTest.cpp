/*
 * Checks the string formatter in its two forms: one takes C variadic arguments, the other an array
 * of values that carry their own type. The first is compared with snprintf over many layouts and
 * conversions. The second must go by the type of the value, even where the conversion asks for
 * another.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/plinth/Support.h"

namespace {

std::string take(PLStringRef string) {
  return std::string(pl::text(pl::adopt(string).get()));
}

std::string formatTyped(const char* format, const std::vector<PLFormatValue>& values) {
  return take(PLStringCreateWithFormatAndArguments(format, values.data(), std::ssize(values)));
}

template <class Value>
void expectSameAsPrintf(std::initializer_list<const char*> conversions, std::initializer_list<Value> values) {
  for (const std::string layout : {"%", "%9", "%-9", "%09", "%+09", "% ", "%.0", "%.3", "%012.4", "%-+012.2"}) {
    for (const char* conversion : conversions) {
      const std::string format = "[" + layout + conversion + "]";
      for (const Value value : values) {
        // The longest output is 1e300 in fixed notation, with 301 digits before the point, which
        // fits.
        char expected[400];
        std::snprintf(expected, sizeof expected, format.c_str(), value);
        EXPECT_EQ(take(PLStringCreateWithFormat(format.c_str(), value)), expected) << format;
      }
    }
  }
}

TEST(Format, AgreesWithPrintf) {
  expectSameAsPrintf({"d", "i", "u", "x", "X", "hd", "hhd", "hhx"}, {0, 42, -42, 70'000, INT_MIN});
  expectSameAsPrintf({"ld", "lld", "lu", "zu", "llx"}, {LONG_MIN, LONG_MAX, -1L});
  expectSameAsPrintf({"f", "lf", "e", "g"}, {0.0, -0.0, 2.5, -1234.56789, 1e-7, 1e300, -HUGE_VAL, std::nan("")});
  expectSameAsPrintf({"s"}, {"", "some longer text"});
  expectSameAsPrintf({"c"}, {'x'});
  // "%#06x" counts the prefix in its width, so 255 gives 0x00ff. A width of -3 means three columns
  // aligned to the left, and a precision of 2 cuts "abc" to "ab".
  EXPECT_EQ(take(PLStringCreateWithFormat("%#06x %*d|%.*s 100%%", 255, -3, 7, 2, "abc")), "0x00ff 7  |ab 100%");
}

TEST(Format, DescribesObjectsAndMissingValues) {
  EXPECT_EQ(take(PLStringCreateWithFormat("%@ %5@ %@ %s", PLSTR("é"), kPLBooleanTrue, nullptr, nullptr)),
            "é  true (null) (null)");
}

TEST(Format, ReplacesInvalidUTF8) {
  // The precision counts bytes: "%.1s" cuts the two-byte é in half, and the remaining byte is
  // replaced.
  EXPECT_EQ(take(PLStringCreateWithFormat("%s|%.1s|é", "\xFF", "é")), "\uFFFD|\uFFFD|é");
}

TEST(Format, StopsReadingArgumentsAtAConversionItDoesNotKnow) {
  // The size of the argument for an unknown conversion is not known, so nothing after it can be
  // read reliably; the rest of the format is copied as it stands.
  EXPECT_EQ(take(PLStringCreateWithFormat("%d %o %@", 1, 8, kPLNull)), "1 %o %@");
  EXPECT_EQ(take(PLStringCreateWithFormat("%n")), "%n");
  EXPECT_EQ(take(PLStringCreateWithFormat("ends in %")), "ends in %");
}

TEST(Format, BoundsAWildWidth) {
  EXPECT_THAT(take(PLStringCreateWithFormat("%99999999999999999999d", 1)).size(), testing::Le(1U << 20));
}

TEST(Format, NeverMisreadsATypedArgument) {
  const PLFormatValue negative{kPLFormatSigned, {.signedValue = -5'000'000'000}};
  const PLFormatValue huge{kPLFormatUnsigned, {.unsignedValue = UINT64_MAX}};
  const PLFormatValue real{kPLFormatDouble, {.doubleValue = -2.75}};
  const PLFormatValue vast{kPLFormatDouble, {.doubleValue = 1e300}};
  const PLFormatValue word{kPLFormatCString, {.cString = "word"}};
  const PLFormatValue object{kPLFormatObject, {.object = PLSTR("object")}};
  const PLFormatValue pointer{kPLFormatPointer, {.pointer = reinterpret_cast<void*>(0xBAD)}};

  // The value's own type decides how it is read: "%hd" does not cut the number down to 16 bits. A
  // real number under an integer conversion loses its fraction, and 1e300 is clamped to INT64_MAX.
  EXPECT_EQ(formatTyped("%hd %d %ld %d", {negative, huge, real, vast}),
            "-5000000000 18446744073709551615 -2 9223372036854775807");
  EXPECT_EQ(formatTyped("%.1f %@ %s", {negative, negative, real}), "-5000000000.0 -5000000000 -2.75");
  EXPECT_EQ(formatTyped("%@ %d %s %f", {word, word, object, object}), "word word object object");
  EXPECT_EQ(formatTyped("%p %s %@", {pointer, pointer, pointer}), "0xbad 0xbad 0xbad");
  // Once the values run out, each further conversion gives "(null)", and a missing width for `*`
  // does no harm.
  EXPECT_EQ(formatTyped("%s %@ %*d", {word}), "word (null) (null)");
}

}  // namespace
