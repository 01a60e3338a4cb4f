#pragma once

#include "tests/support/HostFixture.h"
#include "tools/test_server/Notation.h"

namespace test {

/// A host that asks for ads, and tells the answers by the server's names for them.
class AdCacheFixture : public HostFixture {
 protected:
  static constexpr TEProtocolRequestType kBatch = kTERequestType_AdBatch;

  void startWith(std::vector<TEDictionary> ads) {
    server.setAds(std::move(ads));
    start();
  }

  /// The next batch request is answered with these ads and the further keys of `rest`, a JSON object.
  void answerOnce(std::initializer_list<TEBoxed> ads, std::string_view rest = "{}") {
    const TEMutableDictionary message = parseObject(rest);
    message.set(keys::ad, array(ads));
    server.answerOnce(kBatch, message);
  }

  /// The ad's unique identifier, "error <code>" or "waiting". Settles first.
  std::string outcome(int32_t requestNumber) const {
    const std::vector<AdAnswer> found = answers(requestNumber);
    if (found.empty()) return "waiting";
    if (found.size() > 1 || !found[0].ad == !found[0].error) return "not exactly one answer";
    return found[0].ad ? text(found[0].ad.string(keys::uniqueIdentifier))
                       : "error " + std::to_string(PLErrorGetCode(found[0].error));
  }

  std::string nextAd(const AdRequest& request = {}) { return outcome(requestAd(request)); }

  /// Takes ads until the cache has none for the request, a millisecond apart so that their times of use differ.
  /// The cache must be within its minimum interval, or it would fetch more.
  std::vector<std::string> drain(const AdRequest& request = {}) {
    std::vector<std::string> names;
    for (;; clock.advance(1ms)) {
      const int32_t number = requestAd(request);
      if (const std::vector<AdAnswer> found = answers(number); found.empty() || !found[0].ad) {
        TEAdServerCancelRequest(number);
        return names;
      }
      names.push_back(outcome(number));
    }
  }

  /// Has the cache send a batch request as soon as it may, though it holds ads. Returns the request's number.
  int32_t forceBatchRequest() {
    return requestAd({.filter = [](const TEDictionary&) { return false; }});
  }

  TEDictionary lastBatchRequest() const {
    const std::vector<TEDictionary> requests = sent(kBatch);
    return requests.at(requests.size() - 1);
  }
};

/// Matches a dictionary whose value under `key` is a dictionary that `matcher` matches.
inline auto HasPart(PLStringRef key, const testing::Matcher<TEDictionary>& matcher) {
  return testing::ResultOf([key](const TEDictionary& whole) { return whole.dictionary(key); }, matcher);
}

}  // namespace test
