#include <TevraCore/TevraCore.h>

#include "bench/support/Banners.h"
#include "bench/support/BareQueue.h"
#include "bench/support/Comparison.h"
#include "bench/support/Host.h"

namespace bench {
namespace {

constexpr int kCachedAds = 50;
constexpr int kImpressionsPerAd = 5;

/// Its ads are of one priority, so each that is handed out moves to the very end of the cache.
struct FullCache : Session {
  FullCache() {
    server.setAds(makeBanners(kCachedAds, kImpressionsPerAd));
    returnAds({host.obtainAd()});
  }

  /// They were not shown, and so can be handed out again.
  void returnAds(const std::vector<TEDictionary>& ads) const {
    for (const TEDictionary& ad : ads) TEAdServerReturnImpression(TEAdData_AdIdentifier(ad));
    waitUntilIdle();
    require(server.count(kTERequestType_AdBatch) == 1, "An ad did not come from the cache");
  }
};

void requestCachedAd(benchmark::State& state) {
  static FullCache cache;
  std::vector<TEDictionary> ads;
  while (state.KeepRunningBatch(kCachedAds)) {
    for (int i = 0; i < kCachedAds; ++i) ads.push_back(cache.host.obtainAd());
    state.PauseTiming();
    cache.returnAds(ads);
    ads.clear();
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

/// Of the reports that a host makes often, this one takes the most along.
void reportAssetMetric(benchmark::State& state) {
  static FullCache cache;
  const TEDictionary ad = cache.host.obtainAd();
  const PLStringRef identifier = TEAdData_AdIdentifier(ad);
  const TEString asset = TEStdStringToPLString("https://creatives.example/banner.png");
  for (auto _ : state) TEAdServerReportAssetMetricForAd(identifier, asset, 0.25);
  // This also waits for the reports, which would otherwise compete with the next run.
  cache.returnAds({ad});
}

const Declared kCachedAd(timed({.name = "cached ad among 50 / round trip between two threads",
                                .figure = requestCachedAd,
                                .baseline = makeBareRoundTrip,
                                .target = costAtMost(5)}));

const Declared kReport(timed({.name = "asynchronous report / mutex, deque and condition variable",
                              .figure = reportAssetMetric,
                              .baseline = postToBareQueue,
                              .target = costAtMost(3)}));

}  // namespace
}  // namespace bench
