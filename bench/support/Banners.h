#pragma once

#include <vector>

#include "protocol_dictionary/TEMessageKeys.h"
#include "tools/test_server/Notation.h"

namespace bench {

/// For the test server: ads that it has never served, all of one priority, each with a tracking URL.
inline std::vector<TEDictionary> makeBanners(int count, int impressionsEach) {
  std::vector<TEDictionary> ads;
  for (int i = 0; i < count; ++i) {
    const TEMutableDictionary ad = test::parseObject(R"({
      "specification": {"type": "Banner"}, "humanReadableName": "Harbour Coffee", "impressionIdentifierData": "coffee",
      "expirationDate": "+86400", "bannerURL": "$SERVER/banner", "action": "Web", "trackingURL": ["$SERVER/seen"],
      "bannerImpressionThreshold": 1, "bannerNewContentCandidacyThreshold": 30})");
    ad.set(keys::uniqueIdentifier, TEPLCreateUUIDString());
    ad.set(keys::impressionCount, impressionsEach);
    ads.push_back(ad);
  }
  return ads;
}

}  // namespace bench
