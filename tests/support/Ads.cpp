/*
 * Builds ads as property dictionaries for the tests. The three public functions differ only in the
 * creative they hand to makeAd(), which lays the entries over each other: common ones first, then
 * the creative, then the caller's changes, so the caller has the last word.
 */
#include "tests/support/Ads.h"

#include "protocol_dictionary/TEMessageKeys.h"
#include "tools/test_server/Notation.h"

namespace test {
namespace {

TEMutableDictionary makeAd(const std::string& identifier, std::string_view creative, std::string_view changes) {
  TEMutableDictionary ad =
      parseObject(R"({"impressionCount": 1, "expirationDate": "+86400", "bannerImpressionThreshold": 1})");
  ad.set(keys::uniqueIdentifier, identifier);
  ad.set(keys::impressionIdentifierData, identifier);
  ad.merge(parseObject(creative));
  for (const auto& [key, value] : TEPLDictionaryToMap(parseObject(changes))) {
    // A parsed JSON null is kPLNull; it is turned into nullptr so that set() drops the key. Any
    // other value replaces the old one whole, even an object such as "specification".
    ad.set(key, value.get() == kPLNull ? nullptr : value.get());
  }
  return ad;
}

}  // namespace

TEMutableDictionary bannerAd(const std::string& identifier, std::string_view changes) {
  constexpr std::string_view kCreative = R"({
    "specification": {"type": "Banner"}, "bannerURL": "$SERVER/banner", "bannerNewContentCandidacyThreshold": 30})";
  return makeAd(identifier, kCreative, changes);
}

TEMutableDictionary audioAd(const std::string& identifier, std::string_view changes) {
  return makeAd(identifier, R"({"specification": {"type": "Audio"}, "audioURL": "$SERVER/audio"})", changes);
}

TEMutableDictionary videoAd(const std::string& identifier, std::string_view changes) {
  constexpr std::string_view kCreative = R"({
    "specification": {"type": "Video"}, "videoAsset": [{"videoFileURL": "$SERVER/video"}]})";
  return makeAd(identifier, kCreative, changes);
}

}  // namespace test
