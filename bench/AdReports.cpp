#include <TevraCore/TevraCore.h>

#include "adserver/TEAdServer.h"
#include "adserver/impression/TEAdData.h"
#include "bench/BareQueue.h"
#include "bench/Comparison.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace bench {
namespace {

/// Of the reports that a host makes often, this one takes the most along.
void reportAssetMetric(benchmark::State& state) {
  const TEDictionary ad = TEDispatchSyncFunction(TEAdServerQueue(), [] {
    return TEAdData(TEPLDictionaryCreateMutable({{keys::impressionCount, 1}})).checkOutImpression();
  });
  const PLStringRef identifier = TEAdData_AdIdentifier(ad);
  const TEString asset = TEStdStringToPLString("https://creatives.example/banner.png");

  for (auto _ : state) TEAdServerReportAssetMetricForAd(identifier, asset, 0.25);

  // Waits for the reports, which would otherwise compete with the next run.
  TEAdServerTimeUntilAdCycle(identifier);
}

const Declared kReport({.name = "asynchronous report / mutex, deque and condition variable",
                        .figure = reportAssetMetric,
                        .baseline = postToBareQueue,
                        .target = costAtMost(3)});

}  // namespace
}  // namespace bench
