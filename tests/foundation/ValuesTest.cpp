/*
 * Checks the value layer: typed access to dictionaries and arrays, conversion of text, data and
 * URLs, descriptions, and property lists. Expected values are mostly built with the same helpers
 * as the input and compared by content. The sanitizer tests feed in what a property list cannot
 * hold, such as foreign types, containers that hold themselves and extreme nesting, and check both
 * the copy that comes out and the lines that are logged.
 */
#include <gmock/gmock.h>

#include "foundation/TEErrors.h"
#include "foundation/TEPropertyList.h"
#include "foundation/TESet.h"
#include "foundation/TEURLNormalization.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(Values, TextThatCannotBeConvertedHasADefinedResult) {
  // Half of a surrogate pair has no UTF-8 form, so the description falls back to a fixed text.
  const uint16_t loneSurrogate = 0xD800;
  EXPECT_EQ(TEPLStringDescription(nullptr), "(null)");
  EXPECT_EQ(TEPLStringDescription(TEAdopt(PLStringCreateWithCharacters(&loneSurrogate, 1))), "(invalid)");
  // The byte 0xFF cannot occur in UTF-8. A string made from it comes out empty, whereas a URL
  // comes out null.
  EXPECT_THAT(TEStdStringToPLString("\xff"), IsValue(""));
  EXPECT_FALSE(TEStdStringToPLURL("http://host/\xff"));
}

TEST(Values, ADictionaryValueOfAnotherTypeCountsAsAbsent) {
  // An empty optional adds no entry, hence the size of 2. The number 1e10 is above INT32_MAX
  // (2,147,483,647), so the 32-bit getter clamps it instead of wrapping.
  const TEDictionary values = dictionary({{"text", "1"}, {"number", 1e10}, {"none", std::optional<int>()}});
  EXPECT_EQ(values.size(), 2);
  EXPECT_EQ(values.integer(PLSTR("number")), 10'000'000'000);
  EXPECT_EQ(values.int32(PLSTR("number")), INT32_MAX);
  EXPECT_FALSE(values.number(PLSTR("text")));
  EXPECT_FALSE(values.boolean(PLSTR("number")));
  // A missing dictionary can still be asked for a value, so lookups can be chained without a check
  // in between.
  EXPECT_FALSE(values.dictionary(PLSTR("text")).string(PLSTR("deeper")));
  EXPECT_THAT([&] { TEPLDictionaryGetStringOrThrow(values, PLSTR("number"), "No name."); },
              ThrowsMessage<std::runtime_error>("No name."));
  EXPECT_THAT(array({1, "a", values}).all<TEString>(), ElementsAre(IsValue("a")));
}

TEST(Values, AnErrorHasUserInfoOnlyWithADescription) {
  EXPECT_THAT(PLErrorGetUserInfo(TEPLCreateError(TEErrorDomain, 1)), IsValue(dictionary()));
  EXPECT_THAT(PLErrorGetUserInfo(TEPLCreateError(TEErrorDomain, 1, PLSTR("Why."))),
              IsValue(dictionary({{kPLErrorDescriptionKey, "Why."}})));
}

TEST(Values, DataIsComparedAndShownInShort) {
  EXPECT_FALSE(TEPLDataEqual(nullptr, nullptr));
  EXPECT_TRUE(TEPLDataEqual(bytes(""), bytes("")));
  // Bytes are written in hexadecimal without a leading zero: 00, 0a and ff give "0", "a" and "ff".
  // The `s` suffix keeps the zero byte, at which a plain C string would end.
  EXPECT_EQ(text(TEPLDataHexDescription(bytes("\x00\x0a\xff"s))), "0aff");
  // Seventeen bytes of 01 give one digit for each of the first sixteen, then an ellipsis.
  EXPECT_EQ(text(TEPLDataHexDescription(bytes(std::string(17, '\x01')))), "1111111111111111...");
  EXPECT_EQ(text(TEBase64Encode(TEBase64Decode(PLSTR("YWI=")))), "YWI=");
}

TEST(Values, SpellingsOfAURLAreNormalised) {
  // Scheme and host become lower case, while user, path and query keep theirs and the explicit
  // port stays. Dot segments are resolved and doubled slashes merged, but a ".." with nothing
  // above it is kept. A URL without "//" comes back unchanged, even in its scheme.
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP://User@HOST.Example:80/a/./b/../C?Q=1#F", "http://User@host.example:80/a/C?Q=1#F"},
      {"http://host//a//b/", "http://host/a/b/"},
      {"http://host/a/b/..", "http://host/a/"},
      {"http://host/a/.", "http://host/a/"},
      {"http://host/../a", "http://host/../a"},
      {"http://host", "http://host"},
      {"URN:a/../b", "URN:a/../b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(text(TEPLURLCopyNormalizedString(url(input))), expected);
  EXPECT_FALSE(TEPLURLCopyNormalizedString(nullptr));
}

TEST(Descriptions, QuoteAndIndent) {
  // Text is left bare if it is as simple as "abc123"; an underscore is enough to need quotes.
  // Inside quotes, é becomes \U00e9 and a line feed becomes \n, but a carriage return passes
  // through as it is and a zero byte vanishes.
  const std::pair<TEBoxed, const char*> cases[] = {
      {nullptr, "(null)"},
      {false, "NO"},
      {"", R"("")"},
      {"abc123", "abc123"},
      {"a \"é\"\n\r\0\\"s, "\"a \\\"\\U00e9\\\"\\n\r\\\\\""},
      {array(), "(\n)"},
      {TEPLSetCreateMutable(array({1})), "{(\n    1\n)}"},
      {dictionary({{"ad_type", "banner"}, {"list", array({1, 2})}, {"nested", dictionary({{"x", true}})}}), R"({
    "ad_type" = banner;
    list =     (
        1,
        2
    );
    nested =     {
        x = YES;
    };
})"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(text(TEPLCopyDescription(value)), expected);
  EXPECT_EQ(TEPLArrayDescription(array({"a", "b c"})), R"((a, "b c"))");
  EXPECT_EQ(TEPLSetDescription(nullptr), "{}");
}

TEST(Sanitizer, DropsAndLogsWhatAPropertyListCannotHold) {
  const LogRecorder log;
  // A value dropped from a dictionary is logged twice, once by type and once by key; one dropped
  // from an array is logged by type alone, and its neighbours stay.
  const TEValue copy = TEPLPropertyListCreateValidatedCopy(
      dictionary({{7, "x"}, {"link", url("http://a/")}, {"list", array({url("http://b/"), 1})}}));
  EXPECT_THAT(copy, IsValue(dictionary({{"list", array({1})}})));
  EXPECT_THAT(log.lines("TevraInternalLogging"),
              ElementsAre("Property list keys must be strings; dropping key with invalid type 'PLNumber': 7",
                          "Dropping invalid property list value of type 'PLURL': http://a/,",
                          "Value for key 'link' is not a valid property list and will be dropped.",
                          "Dropping invalid property list value of type 'PLURL': http://b/,"));
}

TEST(Sanitizer, ADeepCopySharesNothingThatCanChange) {
  const auto leaf = TEAdopt(PLStringCreateMutableCopy(PLSTR("before")));
  const TEMutableArray inner = array({leaf});
  const TEDictionary original = dictionary({{"inner", inner}});
  const TEDictionary deep = TEDeepCopy(original);
  const TEValue validated = TEPLPropertyListCreateValidatedCopy(original);

  // Changing the originals after both copies were made shows what is shared. The deep copy has its
  // own strings, so it still says "before". The validated copy has its own containers, and so
  // lacks the appended 1, but shares the string.
  PLStringAppend(leaf, PLSTR(" and after"));
  inner.append(1);
  EXPECT_THAT(deep, HasEntry("inner", array({"before"})));
  EXPECT_THAT(validated, HasEntry("inner", array({"before and after"})));
  EXPECT_TRUE(PLIsMutable(TEPLPropertyListCreateDeepCopy(PLSTR("leaf"), true)));
}

TEST(Sanitizer, DropsAContainerThatHoldsItselfButKeepsOneThatIsShared) {
  const LogRecorder log;
  const TEArray shared = array({1});
  const TEMutableDictionary loop = dictionary({{"a", shared}, {"b", shared}});
  // A container is dropped only where it lies inside itself. `shared` occurs twice side by side
  // and is kept both times, so remembering every container seen so far would not do as a test for
  // loops.
  loop.set(PLSTR("loop"), array({loop, loop}));

  EXPECT_THAT(TEDeepCopy(loop), IsValue(dictionary({{"a", shared}, {"b", shared}, {"loop", array()}})));
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("holds itself"), HasSubstr("holds itself")));
  EXPECT_THAT(text(TEPLCopyDescription(loop)), HasSubstr("(\n        ...,\n        ...\n    );"));
  // Breaks the cycle of references, without which the dictionary and its array would keep each
  // other alive.
  loop.remove(PLSTR("loop"));
}

TEST(Sanitizer, CutsEndlessNestingToWhatCanBeStored) {
  TEArray deep = array();
  // Each round wraps the array in another, which gives 100,000 levels. Code that went down them
  // all by recursion could run out of stack.
  for (int i = 0; i < 100'000; ++i) deep = array({deep});
  EXPECT_TRUE(TEPLPropertyListCreateData(TEDeepCopy(deep)));
  EXPECT_THAT(text(TEPLCopyDescription(deep)), HasSubstr("..."));
}

TEST(PropertyLists, RoundTripOrSayWhyNot) {
  TEError error;
  const TEDictionary value = dictionary({{"list", array({1, bytes("x")})}});
  const TEValue read = TEPLPropertyListCreateWithData(TEPLPropertyListCreateData(value), kPLMutableContainers, &error);
  EXPECT_THAT(read, IsValue(value));
  // kPLMutableContainers reaches the containers inside too, so the nested list can be had as a
  // mutable array.
  EXPECT_TRUE(TEDictionary::from(read).mutableArray(PLSTR("list")));
  EXPECT_FALSE(error);

  EXPECT_FALSE(TEPLPropertyListCreateWithData(bytes("garbage"), kPLImmutable, &error));
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace test
