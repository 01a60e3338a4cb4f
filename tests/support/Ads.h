// Ads for AdServer::setAds and for scripted responses, in the notation of tools/test_server/Notation.h.
//
// Each passes the library's own checks, has one impression, counts after a second and expires in a day. Its
// impression identifier is its identifier's bytes. `changes` is a JSON object, in which null removes a key:
//
//     bannerAd("a", R"({"priority": 2, "trackingURL": ["$SERVER/seen"], "bannerImpressionThreshold": null})")
#pragma once

#include <string>
#include <string_view>

#include "foundation/TEDictionary.h"

namespace test {

TEMutableDictionary bannerAd(const std::string& identifier, std::string_view changes = "{}");
TEMutableDictionary audioAd(const std::string& identifier, std::string_view changes = "{}");
TEMutableDictionary videoAd(const std::string& identifier, std::string_view changes = "{}");

}  // namespace test
