// The messages of events, accounts, radio stations, rewards and signing, as their log lines show them.
#include <TevraCore/TEProtocolMessages.h>

#include <cstdlib>

#include "protocol_dictionary/TEProtocolRegistry.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using Describe = PLStringRef (*)(PLDictionaryRef, bool);

// Keys are right-aligned to the longest key actually shown, so dropping details also changes the
// padding. In the full RequestProperties text deviceModel is preceded by 4 + 12 - 11 = 5 spaces,
// because screenHeight has 12 letters; in the brief text it is the longest key itself and gets 4.
TEST(EventMessages, AlignTheirKeysWithTheRequiredOnesAndWithoutTheDetailsWhenBrief) {
  // The last row renders time 0, which in this zone is 16:00 on the day before. The zone has to be
  // set before any description is made.
  setenv("TZ", "PST8", 1);
  // The three required screen keys are absent on purpose: the full form reports each as missing,
  // and the brief form passes over them.
  const TEDictionary properties = dictionary({{"deviceModel", "Model1"}, {"appID", "Shop"}});
  // Just batchId survives the brief form. In the full form the 18 letters of timeSinceAppResume
  // set the width, which puts 4 + 18 - 7 = 15 spaces before batchId.
  const TEDictionary metaData = dictionary({{"batchId", "b1"}, {"connectionType", 2}, {"timeSinceAppResume", 2.5}});
  // What counts as a detail is decided per message, not per key name. deviceModel is dropped from
  // this message's brief form, while the brief forms of RequestProperties and the listening events
  // keep it.
  const TEDictionary stationClient = dictionary({{"bundleID", "b"}, {"deviceModel", "M"}});
  // In the brief form the nested message loses its only key yet keeps its braces, so the outer key
  // remains visible. In the full form the inner block closes at column 4 + 17 + 3 = 24, below the
  // opening brace.
  const TEDictionary unfilledSlot = dictionary({{"requestProperties", dictionary({{"screenWidth", 1}})}});
  // Keys appear in the message's own order, not the dictionary's: the server error row passes
  // badResponse first and gets it last. Some nested values stay on one line, such as
  // clickLocation, and others become blocks, such as badResponse. Numbers of an enum are replaced
  // by names even inside arrays, where an unknown one turns into <BADVALUE> without affecting its
  // neighbours: 5 and 3 give Audio and <BADVALUE>. A plain number such as the radius keeps its
  // form, while durations get two decimals and an "s".
  const struct {
    Describe describe;
    TEDictionary dictionary;
    bool brief;
    const char* text;
  } cases[] = {
      {TERequestPropertiesCopyDescription, properties, false,
       "{ \n"
       "     deviceModel = Model1\n"
       "           appID = Shop\n"
       "     screenWidth = MISSING REQUIRED FIELD\n"
       "    screenHeight = MISSING REQUIRED FIELD\n"
       "       screenDPI = MISSING REQUIRED FIELD\n"
       "}"},
      {TERequestPropertiesCopyDescription, properties, true,
       "{ \n"
       "    deviceModel = Model1\n"
       "          appID = Shop\n"
       "}"},
      {TELogMetaDataCopyDescription, metaData, false,
       "{ \n"
       "               batchId = b1\n"
       "        connectionType = WiFi\n"
       "    timeSinceAppResume = 2.50s\n"
       "}"},
      {TELogMetaDataCopyDescription, metaData, true,
       "{ \n"
       "    batchId = b1\n"
       "}"},
      {TELogSysEventRequestCopyDescription,
       dictionary(
           {{"eventType", 1}, {"clickLocation", dictionary({{"x", 10}, {"y", 20}})}, {"actionableDuration", 2.5}}),
       false,
       "{ \n"
       "             eventType = BannerClicked\n"
       "         clickLocation = { x = 10, y = 20 }\n"
       "    actionableDuration = 2.50s\n"
       "}"},
      {TELogAdContentErrorRequestCopyDescription, dictionary({{"errorType", 1}, {"lines", array({"a", "b"})}}), false,
       "{ \n"
       "    errorType = ParseError\n"
       "        lines = [ \n"
       "                    a,\n"
       "                    b\n"
       "                ]\n"
       "}"},
      {TEServerErrorRequestCopyDescription,
       dictionary({{"badResponse", dictionary({{"impressionCount", 1}})}, {"errorDetails", "d"}, {"errorCode", 5}}),
       false,
       "{ \n"
       "       errorCode = AssetRetrieveFailure\n"
       "    errorDetails = d\n"
       "     badResponse = { \n"
       "                       impressionCount = 1\n"
       "                   }\n"
       "}"},
      {TELogListeningEventsRequestCopyDescription,
       dictionary({{"deviceModel", "M"}, {"events", array({dictionary({{"event", 1}})})}}), true,
       "{ \n"
       "    deviceModel = M\n"
       "         events = [ \n"
       "                      { event = PlaybackStarted }\n"
       "                  ]\n"
       "}"},
      {TELogStationClientEventRequestCopyDescription, stationClient, false,
       "{ \n"
       "       bundleID = b\n"
       "    deviceModel = M\n"
       "}"},
      {TELogStationClientEventRequestCopyDescription, stationClient, true,
       "{ \n"
       "    bundleID = b\n"
       "}"},
      {TEUnfilledAdSpaceCopyDescription,
       dictionary({{"adSpace", 2}, {"tags", array({"a", "b"})}, {"creativeTypes", array({5, 3})}}), false,
       "{ \n"
       "          adSpace = SongBreak\n"
       "             tags = [ a, b ]\n"
       "    creativeTypes = [ \n"
       "                        Audio,\n"
       "                        <BADVALUE>\n"
       "                    ]\n"
       "}"},
      {TELogUnfilledSlotAdsRequestCopyDescription, unfilledSlot, false,
       "{ \n"
       "    requestProperties = { \n"
       "                             screenWidth = 1\n"
       "                            screenHeight = MISSING REQUIRED FIELD\n"
       "                               screenDPI = MISSING REQUIRED FIELD\n"
       "                        }\n"
       "}"},
      {TELogUnfilledSlotAdsRequestCopyDescription, unfilledSlot, true,
       "{ \n"
       "    requestProperties = { \n"
       "                        }\n"
       "}"},
      {TELogPassEventRequestCopyDescription,
       dictionary({{"event", 0},
                   {"serialNumber", "s"},
                   {"teamIdentifier", "t"},
                   {"passTypeIdentifier", "p"},
                   {"TevraReportingIdentifier", "r"}}),
       false,
       "{ \n"
       "                       event = Ingested\n"
       "                   timestamp = MISSING REQUIRED FIELD\n"
       "                serialNumber = s\n"
       "              teamIdentifier = t\n"
       "          passTypeIdentifier = p\n"
       "    TevraReportingIdentifier = r\n"
       "}"},
      {TEGeofenceCopyDescription, dictionary({{"radius", 5.5}}), false,
       "{ latitude = MISSING REQUIRED FIELD, longitude = MISSING REQUIRED FIELD, radius = 5.5 }"},
      {TEResourceCacheEntryCopyDescription, dictionary({{"URL", "u"}, {"adIdentifier", "a"}, {"expirationDate", 0}}),
       true,
       "{ \n"
       "               URL = u\n"
       "      adIdentifier = a\n"
       "    expirationDate = 1969-12-31 16:00:00.000000 -0800\n"
       "}"},
  };
  // The description is a new string owned by the caller, so it is adopted before its text is read.
  for (const auto& c : cases) EXPECT_EQ(text(TEAdopt(c.describe(c.dictionary, c.brief))), c.text);
}

// Validation descends into submessages and reports the key where the fault lies, with the name of
// the message that holds it. A numeric batchId inside metaData is therefore blamed on LogMetaData,
// not on LogSysEvent.
TEST(EventMessages, FailValidationWithTheErrorOfTheInnermostBadKey) {
  using enum TEMessageRole;
  // An array element that is no dictionary has no key of its own, so the array's key is named: the
  // empty dictionary in "ads" passes and the string "s" fails. A dictionary where an array is
  // expected gets a different text. A number does not pass for a boolean, so redeemed = 0 fails on
  // its type although the key is present.
  const struct {
    TEProtocolRequestType type;
    TEMessageRole role;
    TEDictionary dictionary;
    const char* text;
    // Whether the dictionary can still be encoded. In these rows a missing required key does not
    // prevent that, but a value of the wrong type does, so validation is the stricter check.
    bool converts;
  } cases[] = {
      {kTERequestType_LogSysEvent, Request, dictionary({{"metaData", dictionary({{"batchId", 1}})}}),
       "Validating key 'batchId' for message 'LogMetaData': Submessages must be of type PLString.'", false},
      {kTERequestType_LogListeningEvents, Request, dictionary({{"events", array({dictionary({{"event", "s"}})})}}),
       "Validating key 'event' for message 'ListeningPresenceEvent': Submessages must be of type PLNumber.'", false},
      {kTERequestType_LogUnfilledSlotAds, Request,
       dictionary({{"requestProperties", dictionary({{"screenWidth", 1}, {"screenHeight", 1}})}}),
       "Validating key 'screenDPI' for message 'RequestProperties': Required key is not present'", true},
      {kTERequestType_ServerError, Request, dictionary({{"badResponse", dictionary()}}),
       "Validating key 'impressionCount' for message 'AdData': Required key is not present'", true},
      {kTERequestType_ServerManifest, Response, dictionary({{"ads", array({dictionary(), "s"})}}),
       "Validating key 'ads' for message 'ServerManifestResponse': Submessages must be of type PLDictionary.'", false},
      {kTERequestType_Reward, Request, dictionary({{"metaData", dictionary()}}),
       "Validating key 'rewardToken' for message 'RewardRequest': Required key is not present'", true},
      {kTERequestType_RewardsCodeResult, Request, dictionary({{"rewardMetadata", "m"}, {"redeemed", 0}}),
       "Validating key 'redeemed' for message 'RewardsCodeResultRequest': Submessages must be of type PLBoolean.'",
       false},
      {kTERequestType_LogAggregateMetrics, Request, dictionary({{"scalarMetrics", dictionary()}}),
       "Validating key 'scalarMetrics' for message 'LogAggregateMetricsRequest': Repeating elements must be contained "
       "in an array.'",
       false},
  };
  for (const auto& c : cases) {
    // Names the failing row, which the expectations below would not show by themselves.
    SCOPED_TRACE(c.text);
    TEError error;
    // One request type stands for two messages, so the role decides which of them the dictionary
    // is checked against.
    const auto validate = c.role == Request ? TEProtocolRequestValidate : TEProtocolResponseValidate;
    EXPECT_FALSE(validate(c.type, c.dictionary, error.out()));
    // Comparing the whole dictionary also proves that the description is the only entry.
    EXPECT_THAT(PLErrorGetUserInfo(error), IsValue(dictionary({{kPLErrorLocalizedDescriptionKey, c.text}})));
    // Encoding is called on its own here, after validation has failed, so its answer does not
    // depend on the earlier result.
    EXPECT_EQ(TEProtocolEncode(c.type, c.role, c.dictionary).has_value(), c.converts);
  }
}

}  // namespace
}  // namespace test
