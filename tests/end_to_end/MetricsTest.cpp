#include <cmath>

#include "tests/support/Files.h"
#include "tests/support/HostFixture.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace testing;

class Metrics : public HostFixture {
 protected:
  std::vector<TEDictionary> reportsAfterFlush() {
    TEAdServerFlushEvents();
    return sent(kTERequestType_LogAggregateMetrics);
  }

  /// Those of one kind in the next report.
  std::vector<TEDictionary> reported(PLStringRef kind) {
    clock.advance(1min);
    return reportsAfterFlush().at(0).array(kind).all<TEDictionary>();
  }
};

auto Counter(const char* metric, const TEBoxed& bundleID, int32_t count) {
  return AllOf(HasEntry("metric", metric), HasEntry("bundleID", bundleID), HasEntry("count", count));
}

TEST_F(Metrics, AreCountedForEachClientAndReportedInOrder) {
  start();
  TECoreAnalytics_ReportScalarMetricForClient(kClient, PLSTR("b"), 5);
  TECoreAnalytics_ReportScalarMetricForClient(kClient, PLSTR("b"), -2);
  TECoreAnalytics_ReportScalarMetricForClient(kClient, PLSTR("a"), INT32_MAX);
  TECoreAnalytics_ReportScalarMetricForClient(kClient, PLSTR("a"), 1);
  TECoreAnalytics_ReportScalarMetricForClient(nullptr, PLSTR("b"), 1);
  TECoreAnalytics_ReportScalarMetricForClient(kClient, nullptr, 1);

  EXPECT_THAT(reported(keys::scalarMetrics),
              ElementsAre(Counter("b", nullptr, 1), Counter("a", kClient, INT32_MAX), Counter("b", kClient, 3)));
  EXPECT_THAT(sent(kTERequestType_LogAggregateMetrics),
              ElementsAre(AllOf(HasEntry("deviceModel", kDeviceModel),
                                HasEntry("operatingSystemDescription", kOperatingSystem))));
  EXPECT_THAT(log.assertions(), ElementsAre("Unable to report a metric with NULL metric name."));
}

TEST_F(Metrics, DescribeADistributionByItsFiniteSamples) {
  start();
  for (const double sample : {2.0, double{NAN}, 4.0, double{INFINITY}, 6.0}) {
    TECoreAnalytics_ReportDistributionMetricForClient(nullptr, PLSTR("many"), sample);
  }
  TECoreAnalytics_ReportDistributionMetricForClient(nullptr, PLSTR("one"), 9);

  EXPECT_THAT(
      reported(keys::distributionMetrics),
      ElementsAre(AllOf(Counter("many", nullptr, 3), HasEntry("average", 4.0), HasEntry("standardDeviation", 2.0)),
                  AllOf(Counter("one", nullptr, 1), HasEntry("average", 9.0), HasEntry("standardDeviation", 0.0))));
}

TEST_F(Metrics, GoOutAtMostOnceAMinuteAndOnlyOnce) {
  start();
  TECoreAnalytics_ReportScalarMetricForClient(nullptr, PLSTR("first"), 1);
  clock.advance(59s);
  EXPECT_THAT(reportsAfterFlush(), IsEmpty());
  clock.advance(1s);
  EXPECT_THAT(reportsAfterFlush(), SizeIs(1));

  TECoreAnalytics_ReportScalarMetricForClient(nullptr, PLSTR("second"), 1);
  clock.advance(59s);
  EXPECT_THAT(reportsAfterFlush(), SizeIs(1));
  clock.advance(1s);
  EXPECT_THAT(reportsAfterFlush().at(1).array(keys::scalarMetrics).all<TEDictionary>(),
              ElementsAre(Counter("second", nullptr, 1)));

  clock.advance(1h);
  EXPECT_THAT(reportsAfterFlush(), SizeIs(2));
}

TEST_F(Metrics, IncludeThoseOfTheResourceCache) {
  start();
  TEResourceCacheConfigureCacheDirectory(fileURL(sandbox()));
  TEResourceCacheConfigureLimits(1 << 20, 1 << 20, 1 << 20);
  const TEURL resource = url("http://example.test/a.png");
  EXPECT_FALSE(TEAdopt(TEResourceCacheCopyCachedDataForURL(resource)));
  TEResourceCacheSetDataForURL(bytes("image"), resource, PLSTR("image/png"), clock.now() + 3600, PLSTR("a"), false,
                               nullptr, nullptr);
  clock.settle();
  EXPECT_TRUE(TEAdopt(TEResourceCacheCopyCachedDataForURL(resource)));

  EXPECT_THAT(reported(keys::scalarMetrics),
              ElementsAre(Counter("resource-cache.hit", nullptr, 1), Counter("resource-cache.miss", nullptr, 1),
                          Counter("resource-cache.stored", nullptr, 1)));
}

TEST_F(Metrics, OfTheNetworkGoWithAdRequests) {
  start();
  for (const double seconds : {1.0, 2.0, double{NAN}, 3.0}) TEAdServerReportNetworkRequestLatency(seconds);
  for (const auto& [bytes, seconds] :
       {std::pair(500'000'000, 1.0), {7, 0.0}, {0, 0.0}, {-500'000'000, 1.0}, {2'000'000'000, 1.0}}) {
    TEAdServerReportNetworkRequestBandwidth(bytes, seconds);
  }
  obtainAd();

  const TEDictionary properties = constructions().at(0).properties;
  EXPECT_THAT(properties, AllOf(HasEntry("localLatency", 2.0), HasEntry("localLatencyCount", 3.0),
                                HasEntry("localLatencyStddev", 1.0), HasEntry("localBandwidthBytes", 2.5e9)));
  EXPECT_NEAR(properties.number(keys::localBandwidth).value(), 1.7e9, 1);
  EXPECT_NEAR(properties.number(keys::localBandwidthStddev).value(), 6e8, 1);
}

}  // namespace
}  // namespace test
