/*
 * Checks the text that message dictionaries are rendered to, both for whole messages and for enum
 * values. A description function takes a dictionary and a flag for the brief form, and the helpers
 * fix that flag and take over the returned string. The tables compare complete strings, so
 * spacing, key order and line breaks are part of what is checked. Log descriptions go through a
 * separate entry point that withholds token bytes.
 */
#include <TevraCore/TEProtocolMessages.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "protocol_dictionary/TEProtocolRegistry.h"
#include "tests/support/Hex.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using Describe = PLStringRef (*)(PLDictionaryRef, bool);

std::string full(Describe describe, PLDictionaryRef dictionary) {
  return text(TEAdopt(describe(dictionary, false)));
}

std::string brief(Describe describe, PLDictionaryRef dictionary) {
  return text(TEAdopt(describe(dictionary, true)));
}

TEST(Description, RendersEachKindOfValueAndFault) {
  // Dates are rendered in local time. "PST8" is a fixed eight hours behind UTC, so 1450463400,
  // which is 18:30 UTC, shows as 10:30 -0800. The setting stays in force for later tests in the
  // process.
  setenv("TZ", "PST8", 1);
  const auto buffer = [](const std::string& content) { return dictionary({{"buffer", bytes(content)}}); };
  // Unknown keys and empty arrays are left out, while a null dictionary still reports its missing
  // required field. errorDetails shows the low 32 bits in hex: -1 gives FFFFFFFF, and 2^32 + 0xAB
  // gives AB. Bytes are printed without leading zeros, so 01 0A FF reads "1aff", and after 16
  // bytes the rest becomes "...". A value of the wrong type is shown after the type expected, and
  // inside an array it replaces just that element. In the last case the padding follows batchId, 4
  // + 7 columns, so the longer ruvoTrackBlob starts at column 0.
  const struct {
    Describe describe;
    TEDictionary dictionary;
    const char* text;
  } cases[] = {
      {TEOptOutResponseCopyDescription, dictionary({{"a", 1}}), "{  }"},
      {TEClickLocationCopyDescription, dictionary(), "{  }"},
      {TEAdBatchRequestCopyDescription, dictionary({{"tags", array()}}), "{ \n}"},
      {TEAdDataCopyDescription, nullptr, "{ \n    impressionCount = MISSING REQUIRED FIELD\n}"},
      {TEAdSpecificationCopyDescription, dictionary({{"type", 8}, {"section", "töp"}}),
       "{ section = töp, type = Video }"},
      {TEAdSpecificationCopyDescription, dictionary({{"type", 3}}), "{ type = <BADVALUE> }"},
      {TEAssetMetricCopyDescription, dictionary({{"time", 2.5}}), "{ time = 2.50s }"},
      {TECachedAdCopyDescription,
       dictionary({{"remainingImpressionCount", 2}, {"priority", -7}, {"expirationDate", 1450463400}}),
       "{ expirationDate = 2015-12-18 10:30:00.000000 -0800, priority = -7, remainingImpressionCount = 2 }"},
      {TEAdBatchResponseCopyDescription, dictionary({{"errorDetails", 4294967295U}}),
       "{ \n    errorDetails = FFFFFFFF\n}"},
      {TEAdBatchResponseCopyDescription, dictionary({{"errorDetails", -1}}), "{ \n    errorDetails = FFFFFFFF\n}"},
      {TEAdBatchResponseCopyDescription, dictionary({{"errorDetails", (int64_t{1} << 32) + 0xAB}}),
       "{ \n    errorDetails = AB\n}"},
      {TESorvanSignVekSetupRequestCopyDescription, buffer(fromHex("01 0A FF")),
       "{ buffer = Binary data, 3 bytes, 1aff }"},
      {TESorvanSignVekSetupRequestCopyDescription, buffer(std::string(17, '\1')),
       "{ buffer = Binary data, 17 bytes, 1111111111111111... }"},
      {TEAdManifestCopyDescription, dictionary({{"creatives", array({dictionary({{"name", "a"}}), dictionary()})}}),
       "{ creatives = [ { name = a }, {  } ] }"},
      {TEParameterCopyDescription, dictionary({{"value", "b"}}), "{ key = MISSING REQUIRED FIELD, value = b }"},
      {TETagTransformationCopyDescription, dictionary({{"requiredTags", array({"a", 1})}, {"resultTags", "x"}}),
       "{ requiredTags = [ a, INVALID TYPE (expected PLString): 1 ], resultTags = INVALID TYPE (expected PLArray): x "
       "}"},
      {TELogImpressionRequestCopyDescription,
       dictionary({{"metaData", "m"}, {"mediaContentHash", "h"}, {"playbackTime", "p"}, {"visuallyEngaged", 1}}),
       "{ \n"
       "            metaData = INVALID TYPE (expected PLDictionary): m\n"
       "    mediaContentHash = INVALID TYPE (expected PLData): h\n"
       "        playbackTime = INVALID TYPE (expected PLNumber): p\n"
       "     visuallyEngaged = INVALID TYPE (expected PLBoolean): 1\n"
       "}"},
      {TELogMetaDataCopyDescription, dictionary({{"batchId", "b"}, {"ruvoTrackBlob", "x"}}),
       "{ \n"
       "    batchId = b\n"
       "ruvoTrackBlob = INVALID TYPE (expected PLArray): x\n"
       "}"},
  };
  for (const auto& c : cases) EXPECT_EQ(full(c.describe, c.dictionary), c.text);
}

TEST(Description, ShowsWhatIsNoDictionaryAsAValueOfTheWrongType) {
  const TEBoxed notDictionaries[] = {"x", 7, array({"a"})};
  const struct {
    Describe describe;
    // Null for messages that are checked only through their own function; the request type is then
    // not used.
    PLStringRef (*describeAsRequest)(TEProtocolRequestType, PLDictionaryRef, bool);
    TEProtocolRequestType type;
  } cases[] = {
      {TEAdBatchRequestCopyDescription, TEProtocolRequestCopyDescription, kTERequestType_AdBatch},
      {TEAdBatchResponseCopyDescription, TEProtocolResponseCopyDescription, kTERequestType_AdBatch},
      {TELogSysEventRequestCopyDescription, TEProtocolRequestCopyDescription, kTERequestType_LogSysEvent},
      {TEAdSpecificationCopyDescription, nullptr, kTERequestType_None},
      {TEAdDataCopyDescription, nullptr, kTERequestType_None},
  };
  for (const auto& c : cases) {
    for (const TEBoxed& value : notDictionaries) {
      // The cast changes the static type alone, so the description function receives an object
      // that is not a dictionary and has to check its type at run time.
      const auto object = static_cast<PLDictionaryRef>(value.get());
      const std::string expected = "INVALID TYPE (expected PLDictionary): " + text(value);
      EXPECT_EQ(full(c.describe, object), expected);
      EXPECT_EQ(brief(c.describe, object), expected);
      if (c.describeAsRequest) {
        EXPECT_EQ(text(TEAdopt(c.describeAsRequest(c.type, object, false))), expected);
      }
    }
  }
  // This message renders no fields, so even a string in place of the dictionary gives the empty
  // form.
  EXPECT_EQ(full(TEOptOutResponseCopyDescription, static_cast<PLDictionaryRef>(notDictionaries[0].get())), "{  }");
}

TEST(Description, AlignsNestedMessagesAndLeavesOutDetailsWhenBrief) {
  // The layout belongs to the key, not to the value: adsToEvict stays on one line, while the
  // slot's tags array takes one line per element.
  const TEDictionary batch = dictionary({{"error", 1}, {"adsToEvict", array({"x", "y"})}});
  const TEDictionary slot =
      dictionary({{"responses", array({batch, dictionary({{"clearCache", false}})})}, {"tags", array({"a"})}});
  // Nested blocks are indented from the column where their value starts. "responses" takes 4 + 9
  // columns and " = " 3 more, so its bracket closes at column 16 and its elements start at 20.
  // Inside an element, keys are right-aligned to the longest one present, which puts "error" at 24
  // + 10 - 5 = 29.
  EXPECT_EQ(full(TEAdSlotResponseCopyDescription, slot),
            "{ \n"
            "    responses = [ \n"
            "                    { \n"
            "                             error = NO_QUALIFIED\n"
            "                        adsToEvict = [ x, y ]\n"
            "                    },\n"
            "                    { \n"
            "                        clearCache = false\n"
            "                    }\n"
            "                ]\n"
            "         tags = [ \n"
            "                    a\n"
            "                ]\n"
            "}");

  const TEDictionary event =
      dictionary({{"metaData", dictionary({{"batchId", "b1"}, {"connectionType", 2}})}, {"eventType", 1}});
  // The brief flag reaches the nested message too: batchId stays and connectionType is dropped.
  EXPECT_EQ(brief(TELogSysEventRequestCopyDescription, event),
            "{ \n"
            "     metaData = { \n"
            "                    batchId = b1\n"
            "                }\n"
            "    eventType = BannerClicked\n"
            "}");
  // The brief form does not report the missing required fields that the full form would list.
  EXPECT_EQ(brief(TERequestPropertiesCopyDescription, dictionary({{"appID", "Shop"}})), "{ \n    appID = Shop\n}");
}

TEST(Description, ShowsAnyNumberAsADate) {
  // Converting such values to an integer type is undefined in C++, so they need handling before
  // any calendar arithmetic. The pattern asks for a four-digit year and date-like characters, not
  // for a particular date.
  for (const double time : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300}) {
    EXPECT_THAT(full(TEAdEventCopyDescription, dictionary({{"timestampEvent", time}})),
                testing::MatchesRegex(R"(\{ timestampEvent = [0-9]{4}-[-+0-9:. ]+ \})"));
  }
}

TEST(Description, GivesTokensByLengthOnlyInLogLines) {
  const auto logged = [](TEMessageRole role, PLDictionaryRef dictionary) {
    return text(TEProtocolCopyLogDescription(kTERequestType_HeartbeatToken, role, dictionary, false));
  };
  const TEData data = bytes(fromHex("AB CD"));
  // Withholding is decided per key: the same two bytes are printed for TevraID but reduced to
  // their length for velmToken.
  EXPECT_EQ(logged(TEMessageRole::Request, dictionary({{"TevraID", data}, {"velmToken", data}})),
            "{ \n"
            "      TevraID = Binary data, 2 bytes, abcd\n"
            "    velmToken = Binary data, 2 bytes\n"
            "}");
  EXPECT_EQ(logged(TEMessageRole::Response, dictionary({{"heartbeatToken", data}})),
            "{ heartbeatToken = Binary data, 2 bytes }");
  // The usual text for a wrong type would quote the value and so reveal the token; "(hidden)"
  // replaces it.
  EXPECT_EQ(logged(TEMessageRole::Response, dictionary({{"heartbeatToken", "abcd"}})), "{ heartbeatToken = (hidden) }");
  // The message's own description function still prints the bytes, so log lines have to use the
  // log function.
  EXPECT_EQ(full(TEHeartbeatTokenResponseCopyDescription, dictionary({{"heartbeatToken", data}})),
            "{ heartbeatToken = Binary data, 2 bytes, abcd }");
}

TEST(Description, NamesOnlyTheValuesOfAnEnum) {
  // Enum numbers have gaps, and zero is a value in some enums but not in others, so a name cannot
  // be looked up by range alone.
  const struct {
    PLStringRef (*name)(int32_t);
    int32_t value;
    const char* text;
  } cases[] = {
      {TECreativeTypeGetStringForValue, kTECreativeType_Video, "Video"},
      {TECreativeTypeGetStringForValue, -1, "<BADVALUE>"},
      {TEAdBatchResponse_AdErrorCodeGetStringForValue, 0, "<BADVALUE>"},
      {TELogSysEventRequest_AdSystemEventTypeGetStringForValue, 800, "PreRollSkip"},
      {TELogSysEventRequest_AdSystemEventTypeGetStringForValue, 37, "<BADVALUE>"},
  };
  // The names are not adopted, unlike the copied descriptions elsewhere, because the caller does
  // not own them.
  for (const auto& c : cases) EXPECT_EQ(text(c.name(c.value)), c.text);
  // Zero must count as a present value here. Only a substring is compared because the message's
  // other required fields add lines of their own.
  EXPECT_THAT(full(TELogPassEventRequestCopyDescription, dictionary({{"event", 0}})),
              testing::HasSubstr("event = Ingested"));
}

}  // namespace
}  // namespace test
