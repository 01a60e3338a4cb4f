#pragma once

#include <algorithm>

#include "tests/support/HostFixture.h"

namespace test {

/// A host that reports about the ads it was given.
class ImpressionFixture : public HostFixture {
 protected:
  /// Starts the library on a server that has only this ad, and returns an impression of it.
  TEString startWith(const TEDictionary& ad, TECreativeType type = kTECreativeType_Banner) {
    server.setAds({ad});
    start();
    return deliveredAd({.type = type});
  }

  /// Events travel side by side, so their order is that of their sequence numbers and not that of their arrival.
  std::vector<TEDictionary> events(TEProtocolRequestType type) const {
    std::vector<TEDictionary> messages = sent(type);
    std::ranges::stable_sort(messages, {}, [](const TEDictionary& message) {
      return message.dictionary(keys::metaData).integer(keys::messageSequence).value_or(0);
    });
    return messages;
  }

  std::vector<TEDictionary> impressions() const { return events(kTERequestType_LogImpression); }

  /// Each as "GET /path".
  std::vector<std::string> fetches() const {
    clock.settle();
    std::vector<std::string> lines;
    for (const HTTPRequest& fetch : server.fetches()) lines.push_back(fetch.method + " " + fetch.target);
    return lines;
  }

  void play(PLStringRef ad, std::chrono::seconds duration, PLDataRef mediaHash = nullptr) {
    TEAdServer_MarkPlaybackStartForAd(ad);
    clock.advance(duration);
    TEAdServer_MarkPlaybackStopAndAccrueTimeForAd(ad, mediaHash);
  }
};

/// Matches an event whose metadata has this entry.
inline auto HasMetaData(const TEBoxed& key, const TEBoxed& expected) {
  return testing::ResultOf([](const TEDictionary& event) { return event.dictionary(keys::metaData); },
                           HasEntry(key, expected));
}

}  // namespace test
