/*
 * Times a request for a cached ad, from the call to its answer, against a bare hand-over between
 * two threads. Host starts the library against a test server, and its constructor fills the cache
 * with one batch of 50 banners. Each request passes a Mailbox as context; the completion callback
 * puts the ad there and the benchmark's thread takes it out. After every 50 requests the clock
 * stops while the ads go back, so that the next round finds the cache full again.
 */
#include <TevraCore/TevraCore.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "adserver/TEAdServer.h"
#include "bench/BareQueue.h"
#include "bench/Comparison.h"
#include "bench/TemporaryDirectory.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "tests/support/RunLoopThread.h"
#include "tools/test_server/AdServer.h"
#include "tools/test_server/Notation.h"

namespace bench {
namespace {

constexpr int kCachedAds = 50;

/// Where a thread waits for an answer from another. Both sides of the comparison use it.
class Mailbox {
 public:
  // Replaces an answer that is still there, so each must be taken before the next is asked for. A
  // null answer counts as one too and wakes take(); the baseline relies on this.
  void put(PLDictionaryRef answer) {
    const std::lock_guard lock(mutex_);
    answer_ = answer;
    filled_.notify_one();
  }

  TEDictionary take() {
    std::unique_lock lock(mutex_);
    // The condition also covers an answer that was put before the wait began, whose notification
    // nobody heard.
    filled_.wait(lock, [this] { return answer_.has_value(); });
    // Empties the box under the lock, or the next take() would return this answer again.
    return *std::exchange(answer_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  std::optional<TEDictionary> answer_;
};

std::vector<TEDictionary> makeBanners() {
  std::vector<TEDictionary> ads;
  for (int i = 0; i < kCachedAds; ++i) {
    const TEMutableDictionary ad = test::parseObject(R"({
      "specification": {"type": "Banner"}, "humanReadableName": "Harbour Coffee", "impressionIdentifierData": "coffee",
      "impressionCount": 5, "expirationDate": "+86400", "bannerURL": "$SERVER/banner", "action": "Web",
      "bannerImpressionThreshold": 1, "bannerNewContentCandidacyThreshold": 30, "trackingURL": ["$SERVER/seen"]})");
    // The ads are alike but for this identifier, "0" to "49".
    ad.set(keys::uniqueIdentifier, std::to_string(i));
    ads.push_back(ad);
  }
  return ads;
}

/// A started library with a full cache. Its ads are of one priority, so each that is handed out moves to the very end.
class Host {
 public:
  Host() {
    server_.setAds(makeBanners());
    TEAdServerSetDefaultAdServerURL(TEStdStringToPLURL(server_.url()));
    TEAdServer_Initialize(construct, nullptr, PLSTR("Bench"), PLSTR("BenchOS"));
    TEAdServerSetCacheDirectory(
        TEAdopt(PLURLCreateWithFileSystemPath(TEStdStringToPLString(temporaryDirectory().native()))), 64 << 20);
    TEAdServerSetCurrentUser(PLSTR("1"), false, PLSTR("storefront"), nullptr, nullptr);
    // This first request makes the library fetch the batch. Returning the ad fills the cache up
    // again and checks that one batch request was enough.
    obtainAd();
    returnAds();
  }

  void obtainAd() {
    TEAdServerRequestAd(nullptr, PLSTR("bench"), nullptr, kTECreativeType_Banner, complete, &mailbox_);
    ads_.push_back(mailbox_.take());
    if (!ads_.back()) throw std::runtime_error("An ad request failed");
  }

  /// They were not shown, and so can be handed out again.
  void returnAds() {
    for (const TEDictionary& ad : ads_) TEAdServerReturnImpression(TEAdData_AdIdentifier(ad));
    ads_.clear();
    // The empty block runs after what was already posted to this queue, so the count below is read
    // once that is done.
    TEDispatchSyncFunction(TEAdServerQueue(), [] {});
    // The one batch is the constructor's. A second would mean that a request had gone to the
    // server, and that its time was not that of a cached ad.
    if (server_.count(kTERequestType_AdBatch) != 1) throw std::runtime_error("An ad did not come from the cache");
  }

 private:
  static void construct(void*, int32_t token, PLURLRef, PLStringRef, PLStringRef, TECreativeType,
                        PLMutableDictionaryRef headers, PLMutableDictionaryRef properties) {
    TEMutableDictionary(properties)
        .merge(test::parseObject(R"({"screenWidth": 1920, "screenHeight": 1080, "screenDPI": 96})"));
    TEAdServer_SetPropertiesForAdRequest(token, headers, properties, nullptr);
  }

  // `mailbox` is the context that obtainAd() passed. The error is not kept: obtainAd() throws when
  // the ad is null.
  static void complete(int32_t, void* mailbox, PLDictionaryRef ad, PLErrorRef) {
    static_cast<Mailbox*>(mailbox)->put(ad);
  }

  test::AdServer server_;
  test::RunLoopThread runLoop_;
  Mailbox mailbox_;
  std::vector<TEDictionary> ads_;
};

void requestCachedAd(benchmark::State& state) {
  static Host host;
  // One batch is 50 iterations, so the cost comes out per ad.
  while (state.KeepRunningBatch(kCachedAds)) {
    for (int i = 0; i < kCachedAds; ++i) host.obtainAd();
    state.PauseTiming();
    host.returnAds();
    state.ResumeTiming();
  }
}

void makeBareRoundTrip(benchmark::State& state) {
  Mailbox mailbox;
  BareQueue queue;
  for (auto _ : state) {
    queue.post(&mailbox, [](void* context) { static_cast<Mailbox*>(context)->put(nullptr); });
    mailbox.take();
  }
}

const Declared kCachedAd({.name = "cached ad among 50 / round trip between two threads",
                          .figure = requestCachedAd,
                          .baseline = makeBareRoundTrip,
                          .target = costAtMost(5)});

}  // namespace
}  // namespace bench
