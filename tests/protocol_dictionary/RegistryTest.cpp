/*
 * Checks the lookup from request types to names, URL suffixes and messages, and the conversions
 * between dictionaries, message objects and encoded bytes. A type selects the message and the
 * function called selects its request or response side. Most tests convert in one direction and
 * compare exact bytes or values, and one goes from dictionary to object to bytes and back. Unknown
 * types, nulls and objects of the wrong class are expected to give null, false or a descriptive
 * text.
 */
#include <TevraCore/TEProtocolObjects.h>

#include "protocol_dictionary/TEMessage.h"
#include "tests/support/Hex.h"
#include "tests/support/Values.h"

namespace test {
namespace {

TEProtocolRequestType typeOfURL(const std::string& address) {
  return TEProtocolRequestTypeForURL(url(address));
}

TEST(Registry, KnowsEachTypeByItsNameAndURL) {
  // The rows stand in the order of the type numbers, starting at 1, because the loop derives each
  // type by counting. A row added or moved in the middle shifts the types of those after it.
  const std::pair<const char*, const char*> types[] = {
      {"TEAdBatchRequest", "/1.9/ads/batch"},
      {"TELogImpressionRequest", "/1.9/event/sys/imp"},
      {"TELogSysEventRequest", "/1.9/event/sys/event"},
      {"TEServerErrorRequest", "/1.9/event/sys/error"},
      {"TELogAdEventRequest", "/1.9/event/usr/ad"},
      {"TELogAdContentErrorRequest", "/1.9/event/sys/error"},
      {"TESegmentUpdateRequest", "/1.9/segment/update"},
      {"TEOptOutRequest", "/1.9/optout/optout_optin"},
      {"TEServerManifestRequest", "/1.9/ads/manifest"},
      {"TEHeartbeatTokenRequest", "/1.9/ads/heartbeat"},
      {"TERewardRequest", "/1.9/ads/reward"},
      {"TERewardsCodeResultRequest", "/1.9/ads/reward_result"},
      {"TESorvanSignVekSetupCertificateRequest", "/1.9/tevra_qx/sign-vek-setup-cert"},
      {"TESorvanSignVekSetupRequest", "/1.9/tevra_qx/sign-vek-setup"},
      {"TELogListeningEventsRequest", "/1.9/event/sys/listening"},
      {"TELogTileImpressionEventRequest", "/1.9/event/sys/tile-imp"},
      {"TELogAggregateMetricsRequest", "/1.9/metrics/aggregate"},
      {"TELogStationClientEventRequest", "/1.9/event/sys/client"},
      {"TEAdSlotRequest", "/1.9/ads/slot"},
      {"TELogPassEventRequest", "/1.9/event/pass"},
      {"TEThirdPartySegmentUpdateRequest", "/1.9/segment/third-party"},
      {"TELogUnfilledSlotAdsRequest", "/1.9/event/sys/slot-unfilled"},
  };
  int32_t number = 0;
  for (const auto& [name, suffix] : types) {
    const auto type = static_cast<TEProtocolRequestType>(++number);
    EXPECT_EQ(text(TEProtocolGetNameForRequestType(type)), name);
    EXPECT_EQ(text(TEProtocolGetURLSuffixForRequestType(type)), suffix);
    // Server errors and ad content errors share one suffix, so a URL cannot tell them apart and
    // the lookup settles on the latter.
    EXPECT_EQ(typeOfURL(std::string("https://ads.test/adserver") + suffix),
              type == kTERequestType_ServerError ? kTERequestType_LogAdContentError : type);
  }
}

TEST(Registry, ReadsATypeFromTheEndOfAPathAlone) {
  // The version in front of the suffix is not compared, and the query is ignored even though it
  // ends in another type's suffix. A trailing slash is enough to prevent a match.
  EXPECT_EQ(typeOfURL("https://ads.test/2.0/ads/batch?x=/ads/slot"), kTERequestType_AdBatch);
  EXPECT_EQ(typeOfURL("https://ads.test/1.9/ads/batch/"), kTERequestType_None);
  EXPECT_EQ(typeOfURL("https://ads.test"), kTERequestType_None);
  EXPECT_EQ(TEProtocolRequestTypeForURL(nullptr), kTERequestType_None);
}

TEST(Registry, AnswersNothingForANumberThatIsNoType) {
  // The valid numbers run from 1 to 22, so 0 and 23 are the nearest ones outside.
  for (const int32_t number : {-1, 0, 23}) {
    const auto type = static_cast<TEProtocolRequestType>(number);
    PLErrorRef error = nullptr;
    EXPECT_FALSE(TEProtocolRequestValidate(type, dictionary(), &error));
    // Validation can fail without setting an error, so callers must not read one just because the
    // result was false.
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(TEProtocolGetNameForRequestType(type), nullptr);
    EXPECT_EQ(text(TEProtocolGetURLSuffixForRequestType(type)), "");
    EXPECT_EQ(TEProtocolRequestCreateForType(type, nullptr), nullptr);
    EXPECT_EQ(TEProtocolResponseCopyDescription(type, dictionary(), false), nullptr);
    EXPECT_EQ(TEProtocolRequestCreateWithData(type, bytes("")), nullptr);
    EXPECT_EQ(TEProtocolResponseCopyData(type, dictionary()), nullptr);
  }
}

TEST(Registry, ReadsRequestsAndWritesResponsesForAServer) {
  const auto read = [](const char* hex) {
    return TEAdopt(TEProtocolRequestCreateWithData(kTERequestType_RewardsCodeResult, bytes(fromHex(hex))));
  };
  // In protocol buffer encoding, 0A 01 6D is field 1 with one byte, "m". The absent redeemed comes
  // back as false.
  EXPECT_THAT(read("0A 01 6D"), IsValue(dictionary({{"rewardMetadata", "m"}, {"redeemed", false}})));
  // Field 1 announces two bytes but one follows, so the whole result is null, although redeemed
  // was already readable.
  EXPECT_THAT(read("10 01 0A 02 6D"), IsValue(nullptr));

  const TEData written =
      TEAdopt(TEProtocolResponseCopyData(kTERequestType_Reward, dictionary({{"errorMessage", "e"}})));
  EXPECT_EQ(TEPLDataBytes(written), fromHex("12 01 65"));
}

TEST(Registry, ConvertsMessageObjects) {
  const TEDictionary request =
      dictionary({{"metaData", dictionary({{"ruvoTrackBlob", array()}})}, {"rewardToken", "t"}});
  const TEMessagePointer message(TEProtocolRequestCreateForType(kTERequestType_Reward, request));
  // The old content shows that serializing replaces the string instead of appending to it.
  std::string bytes = "old";
  EXPECT_TRUE(TESerializeMessageToString(message.get(), bytes));
  // The empty array leaves no bytes, so metaData has length 0. Then follows field 2, the token
  // "t".
  EXPECT_EQ(bytes, fromHex("0A 00 12 01 74"));

  // The required rewardToken is absent from these bytes, so parsing fails; the next call fills the
  // same object again.
  EXPECT_FALSE(TEParseMessageFromString(message.get(), fromHex("0A 00")));
  EXPECT_TRUE(TEParseMessageFromString(message.get(), bytes));
  EXPECT_THAT(TEAdopt(TEProtocolRequestCopyDictionary(kTERequestType_Reward, message.get())), IsValue(request));

  // The response has no use for the request's keys and ignores them, which leaves an empty
  // dictionary.
  const TEMessagePointer empty(TEProtocolResponseCreateForType(kTERequestType_OptOut, request));
  EXPECT_THAT(TEAdopt(TEProtocolResponseCopyDictionary(kTERequestType_OptOut, empty.get())), IsValue(dictionary()));
}

TEST(Registry, RefusesNullAndObjectsOfTheWrongClass) {
  constexpr TEProtocolRequestType kType = kTERequestType_SorvanSignVekSetup;
  const PLTypeRef stranger = PLSTR("x");
  const TEMessagePointer request(TEProtocolRequestCreateForType(kType, nullptr));
  std::string bytes;
  // The object is a request of the same type, so matching the type number is not enough; its class
  // must fit as well.
  EXPECT_EQ(TEProtocolResponseCopyDictionary(kType, request.get()), nullptr);
  EXPECT_EQ(TEProtocolRequestCopyDictionary(kType, nullptr), nullptr);
  EXPECT_EQ(TEProtocolRequestCreateWithData(kType, nullptr), nullptr);
  EXPECT_EQ(TEProtocolRequestCreateWithData(kType, static_cast<PLDataRef>(stranger)), nullptr);
  EXPECT_EQ(TEProtocolRequestCreateForType(kType, static_cast<PLDictionaryRef>(stranger)), nullptr);
  EXPECT_EQ(text(TEAdopt(TEProtocolRequestCopyDescription(kType, static_cast<PLDictionaryRef>(stranger), false))),
            "INVALID TYPE (expected PLDictionary): x");
  EXPECT_FALSE(TEParseMessageFromString(nullptr, bytes));
  EXPECT_FALSE(TESerializeMessageToString(nullptr, bytes));
}

}  // namespace
}  // namespace test
