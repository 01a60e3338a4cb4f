/*
 * Checks what the dictionary validators accept and the exact error they hand back for the first
 * bad key. Each bad response goes through the validator of its own message and through the one
 * chosen by request type, and both must refuse it. The encoder then gets the same response,
 * because validation is stricter than conversion.
 */
#include <TevraCore/TEProtocolMessages.h>

#include "protocol_dictionary/TEProtocolRegistry.h"
#include "tests/support/Values.h"

namespace test {
namespace {

TEST(Validation, NamesTheFirstBadKeyAndItsMessage) {
  // The ad under test stands second, behind one that has its required key, so a validator that
  // looks only at the first element would miss it.
  const auto withAd = [](TEBoxed ad) {
    return dictionary({{"ad", array({dictionary({{"impressionCount", 1}}), ad})}});
  };
  const struct {
    TEDictionary response;
    const char* text;
    bool converts;
  } cases[] = {
      {dictionary({{"clearCache", 1}}),
       "Validating key 'clearCache' for message 'AdBatchResponse': Submessages must be of type PLBoolean.'", false},
      {dictionary({{"clearCache", 1}, {"batchId", 1}}),
       "Validating key 'batchId' for message 'AdBatchResponse': Submessages must be of type PLString.'", false},
      {dictionary({{"ad", "x"}}),
       "Validating key 'ad' for message 'AdBatchResponse': Repeating elements must be contained in an array.'", false},
      {withAd("x"), "Validating key 'ad' for message 'AdBatchResponse': Submessages must be of type PLDictionary.'",
       false},
      {dictionary({{"specification", dictionary({{"type", true}})}}),
       "Validating key 'type' for message 'AdSpecification': Submessages must be of type PLNumber.'", false},
      {withAd(dictionary({{"impressionIdentifierData", "x"}})),
       "Validating key 'impressionIdentifierData' for message 'AdData': Submessages must be of type PLData.'", false},
      {withAd(dictionary()), "Validating key 'impressionCount' for message 'AdData': Required key is not present'",
       true},
      {withAd(dictionary(
           {{"impressionCount", 1}, {"geofences", array({dictionary({{"latitude", 1}, {"longitude", 2}})})}})),
       "Validating key 'radius' for message 'Geofence': Required key is not present'", true},
  };
  // One pass checks the domain, the code and the text, then repeats the call with a null error
  // pointer, which must be allowed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TEError error;
    EXPECT_FALSE(TEAdBatchResponseValidate(c.response, error.out()));
    EXPECT_EQ(text(PLErrorGetDomain(error)), "tevrakit.core");
    EXPECT_EQ(PLErrorGetCode(error), 0);
    EXPECT_THAT(PLErrorGetUserInfo(error), IsValue(dictionary({{kPLErrorLocalizedDescriptionKey, c.text}})));
    EXPECT_FALSE(TEProtocolResponseValidate(kTERequestType_AdBatch, c.response, nullptr));
    // A wrong type leaves nothing to encode, while a missing required key fails validation but
    // still gives bytes.
    EXPECT_EQ(TEProtocolEncode(kTERequestType_AdBatch, TEMessageRole::Response, c.response).has_value(), c.converts);
  }
}

TEST(Validation, ChecksNeitherRangesNorForeignKeys) {
  PLErrorRef error = nullptr;
  // 1e300 fits no integer type but is a number, which is enough. `action` and `adType` are no keys
  // of this message, so their types do not matter.
  EXPECT_TRUE(TEAdDataValidate(dictionary({{"impressionCount", 1e300}, {"action", 7}, {"adType", array()}}), &error));
  EXPECT_EQ(error, nullptr);
}

TEST(Validation, TakesNullAsEmptyAndRefusesWhatIsNoDictionary) {
  const auto notADictionary = reinterpret_cast<PLDictionaryRef>(PLSTR("x"));
  // Null counts as a dictionary without keys: it passes here, but fails for AdData, which requires
  // `impressionCount`. A message without fields has nothing to look up, so it accepts even a
  // string.
  EXPECT_TRUE(TEAdBatchRequestValidate(nullptr, nullptr));
  EXPECT_FALSE(TEAdDataValidate(nullptr, nullptr));
  EXPECT_TRUE(TEOptOutResponseValidate(notADictionary, nullptr));

  TEError error;
  EXPECT_FALSE(TEAdBatchRequestValidate(notADictionary, error.out()));
  EXPECT_THAT(PLErrorGetUserInfo(error),
              IsValue(dictionary({{kPLErrorLocalizedDescriptionKey,
                                   "Validating message 'AdBatchRequest': Messages must be of type PLDictionary."}})));
}

}  // namespace
}  // namespace test
