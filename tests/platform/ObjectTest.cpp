/*
 * Checks rules that hold across object types: constants work during static initialisation, types
 * have names, and a call on null or on an object of another type does nothing or returns an empty
 * result. Further tests cover copying of data, the choice of an error's text and the form of
 * UUIDs.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <set>

#include "platform/plinth/Support.h"

namespace {

using pl::adopt;
using pl::text;

// This file is linked, and so initialised, ahead of the library.
const auto kEarlyDescription =
    adopt(PLStringCreateWithFormat("%@ %@ %@", kPLBooleanTrue, kPLNull, kPLErrorDescriptionKey));

TEST(Object, ConstantsAreReadyBeforeAnyCodeRuns) {
  EXPECT_EQ(text(kEarlyDescription.get()), "true <null> PLErrorDescription");
}

TEST(Object, NamesItsType) {
  const std::pair<PLTypeID, const char*> types[] = {
      {PLGetTypeID(kPLNull), "PLNull"},
      {PLGetTypeID(kPLBooleanFalse), "PLBoolean"},
      {PLGetTypeID(PLSTR("")), "PLString"},
      {PLDictionaryGetTypeID(), "PLDictionary"},
      {PLGetTypeID(adopt(PLUUIDCreate()).get()), "PLUUID"},
  };
  for (const auto& [type, name] : types) EXPECT_EQ(text(adopt(PLCopyTypeIDDescription(type)).get()), name);
  // Neither the type of a null object nor an unassigned number has a name, and both give null
  // instead of a string.
  EXPECT_EQ(PLCopyTypeIDDescription(PLGetTypeID(nullptr)), nullptr);
  EXPECT_EQ(PLCopyTypeIDDescription(1000), nullptr);
}

TEST(Object, OfTheWrongTypeIsTreatedAsNull) {
  const auto uuid = adopt(PLUUIDCreate());
  // A UUID is none of the types expected below, so one list of calls covers both null and a live
  // object of the wrong type.
  for (void* wrong : {static_cast<void*>(nullptr), const_cast<void*>(PLTypeRef{uuid.get()})}) {
    // These changes have no result to check; the test only needs them to return without a crash.
    PLStringAppend(static_cast<PLMutableStringRef>(wrong), PLSTR("a"));
    PLDataAppendBytes(static_cast<PLMutableDataRef>(wrong), "a", 1);
    PLArrayAppendValue(static_cast<PLMutableArrayRef>(wrong), kPLNull);
    PLDictionarySetValue(static_cast<PLMutableDictionaryRef>(wrong), kPLNull, kPLNull);
    PLSetAddValue(static_cast<PLMutableSetRef>(wrong), kPLNull);

    EXPECT_EQ(PLStringGetCString(static_cast<PLStringRef>(wrong), nullptr), nullptr);
    EXPECT_EQ(PLDataGetBytePtr(static_cast<PLDataRef>(wrong)), nullptr);
    EXPECT_EQ(PLArrayGetValueAtIndex(static_cast<PLArrayRef>(wrong), 0), nullptr);
    EXPECT_EQ(PLDictionaryGetValue(static_cast<PLDictionaryRef>(wrong), kPLNull), nullptr);
    EXPECT_EQ(PLErrorCopyDescription(static_cast<PLErrorRef>(wrong)), nullptr);
    EXPECT_FALSE(PLSetContainsValue(static_cast<PLSetRef>(wrong), kPLNull));
    EXPECT_FALSE(PLNumberGetValue(static_cast<PLNumberRef>(wrong), kPLNumberDoubleType, nullptr));
  }
}

TEST(Data, ChangesWithoutTouchingItsCopies) {
  const auto empty = adopt(PLDataCreate(nullptr, 0));
  // Even empty data has a non-null byte pointer, so null is left to mean a wrong object, as in the
  // test above.
  EXPECT_NE(PLDataGetBytePtr(empty.get()), nullptr);

  const auto data = adopt(PLDataCreateMutableCopy(empty.get()));
  PLDataAppendBytes(data.get(), "0123456789", 10);
  const auto copy = adopt(PLDataCreateCopy(data.get()));
  // The source is the buffer being appended to, so its bytes must still be readable if the append
  // moves the storage.
  PLDataAppendBytes(data.get(), PLDataGetBytePtr(data.get()), 10);
  // The copy is immutable despite the cast, so the append must leave it at ten bytes.
  PLDataAppendBytes(const_cast<PLMutableDataRef>(copy.get()), "ignored", 7);

  EXPECT_EQ(pl::bytes(data.get()), "01234567890123456789");
  EXPECT_TRUE(PLEqual(copy.get(), pl::makeData("0123456789").get()));
  EXPECT_FALSE(PLEqual(copy.get(), PLSTR("0123456789")));
}

TEST(Error, IsDescribedByTheBestTextItWasMadeWith) {
  const auto userInfo = adopt(PLDictionaryCreateMutable());
  // Each call uses userInfo as it stands at that moment. The bare error, made while it was empty,
  // must not pick up the keys added later, so an error needs its own copy.
  const auto create = [&] { return adopt(PLErrorCreate(PLSTR("Domain"), -7, userInfo.get())); };
  const auto bare = create();
  PLDictionarySetValue(userInfo.get(), kPLErrorDescriptionKey, PLSTR("plain"));
  const auto plain = create();
  PLDictionarySetValue(userInfo.get(), kPLErrorLocalizedDescriptionKey, PLSTR("localized"));

  EXPECT_EQ(text(adopt(PLErrorCopyDescription(bare.get())).get()), "Domain error -7");
  EXPECT_EQ(text(adopt(PLErrorCopyDescription(plain.get())).get()), "plain");
  // Created with both keys present, so this shows the localized text winning over the plain one.
  EXPECT_EQ(text(adopt(PLErrorCopyDescription(create().get())).get()), "localized");
  EXPECT_EQ(text(adopt(PLCopyDescription(plain.get())).get()), "Domain error -7: plain");
  EXPECT_TRUE(PLEqual(bare.get(), adopt(PLErrorCreate(PLSTR("Domain"), -7, nullptr)).get()));
  EXPECT_FALSE(PLEqual(bare.get(), plain.get()));
}

TEST(Error, KeepsADescriptionThatIsNotValidUTF8) {
  // The byte FF never occurs in UTF-8; it alone is replaced by U+FFFD and the rest of the text
  // survives.
  const auto error = pl::makeError(PLSTR("Domain"), 2, "no file \xFF");
  EXPECT_EQ(text(adopt(PLErrorCopyDescription(error.get())).get()), "no file \uFFFD");
}

TEST(UUID, IsRandomAndOfVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string uuid(text(adopt(PLUUIDCreateString(adopt(PLUUIDCreate()).get())).get()));
    // The 4 is the version digit, and 8, 9, A or B are the digits whose top two bits are 10, the
    // standard variant.
    EXPECT_THAT(uuid, testing::MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
    EXPECT_TRUE(seen.insert(uuid).second);
  }
}

}  // namespace
