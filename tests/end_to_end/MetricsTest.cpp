/*
 * Drives the public C functions for scalar, distribution, network and resource cache metrics and
 * compares what the server and the host's ad requests then receive. Time moves when a test
 * advances `clock`, so a report falls due at a chosen second. Tests first start the host, then
 * record, then let `reported` pass the minute, flush and unpack one kind of metric from the
 * report. The cache tests build on the same helpers and cause hits, misses and evictions, which
 * surface as metrics without a client.
 */
#include <cmath>

#include "tests/support/Files.h"
#include "tests/support/HostFixture.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace testing;

class Metrics : public HostFixture {
 protected:
  // Returns all reports sent so far and not just those this flush caused, so a flush that sends
  // nothing leaves the size as it was.
  std::vector<TEDictionary> reportsAfterFlush() {
    TEAdServerFlushEvents();
    return sent(kTERequestType_LogAggregateMetrics);
  }

  /// Those of one kind in the next report.
  std::vector<TEDictionary> reported(PLStringRef kind) {
    // Before a minute has passed the flush would send nothing and `at(0)` would throw. Since
    // `at(0)` is the earliest report of the test, a second call would read the same one again.
    clock.advance(1min);
    return reportsAfterFlush().at(0).array(kind).all<TEDictionary>();
  }
};

// Checks just these three entries, so it can be combined with others such as "average". A null
// `bundleID` is expected for metrics that were reported without a client.
auto Counter(const char* metric, const TEBoxed& bundleID, int32_t count) {
  return AllOf(HasEntry("metric", metric), HasEntry("bundleID", bundleID), HasEntry("count", count));
}

TEST_F(Metrics, AreCountedForEachClientAndReportedInOrder) {
  start();
  // Values add up for each pair of client and name: 5 - 2 = 3 for "b", while INT32_MAX + 1 stays
  // at INT32_MAX instead of wrapping around. The null client keeps its own "b" and comes first;
  // after it the names are sorted, although "b" was reported before "a".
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
  // NaN and infinity are dropped before counting, which leaves 2, 4 and 6: average 12 / 3 = 4 and
  // deviation sqrt((4 + 0 + 4) / 2) = 2. Dividing by 3 instead of 2 would give about 1.63.
  for (const double sample : {2.0, double{NAN}, 4.0, double{INFINITY}, 6.0}) {
    TECoreAnalytics_ReportDistributionMetricForClient(nullptr, PLSTR("many"), sample);
  }
  // With one sample the divisor n - 1 is 0, and the deviation must come out as 0 and not as NaN.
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
  // The size stays 1 because 59 s after the first report the second metric has to wait, however
  // often the host flushes.
  clock.advance(59s);
  EXPECT_THAT(reportsAfterFlush(), SizeIs(1));
  clock.advance(1s);
  EXPECT_THAT(reportsAfterFlush().at(1).array(keys::scalarMetrics).all<TEDictionary>(),
              ElementsAre(Counter("second", nullptr, 1)));

  // With nothing new recorded, even an hour brings no empty report.
  clock.advance(1h);
  EXPECT_THAT(reportsAfterFlush(), SizeIs(2));
}

TEST_F(Metrics, OfTheNetworkGoWithAdRequests) {
  start();
  for (const double seconds : {1.0, 2.0, double{NAN}, 3.0}) TEAdServerReportNetworkRequestLatency(seconds);
  // Pairs with zero seconds or negative bytes are ignored, so 0.5e9 + 2e9 = 2.5e9 bytes count,
  // more than a 32-bit integer holds. The rates are weighted by their bytes: (0.5 * 0.5 + 2 * 2) /
  // 2.5 = 1.7, and the deviation is sqrt((0.5 * 1.2² + 2 * 0.3²) / 2.5) = 0.6, both in 1e9 bytes a
  // second.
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

class ResourceCacheMetrics : public Metrics {
 protected:
  // The size of each stored resource and of the whole cache, so storing a second one pushes out
  // the first.
  static constexpr long kSize = 100;

  /// With room for one resource.
  void SetUp() override {
    start();
    TEResourceCacheConfigureCacheDirectory(fileURL(sandbox()));
    TEResourceCacheConfigureLimits(kSize, kSize, kSize);
  }

  static TEURL resource(const std::string& name) { return url("http://example.test/" + name); }

  void store(const std::string& name, double lifetime = 3600) {
    TEResourceCacheSetDataForURL(bytes(std::string(kSize, 'x')), resource(name), nullptr, clock.now() + lifetime,
                                 nullptr, true, nullptr, nullptr);
    clock.settle();
  }

  // The lookup is itself counted as a hit or a miss, so each call changes the metrics under test.
  // `TEAdopt` takes over the reference that the copy function returns.
  static bool isHit(const std::string& name) {
    return TEAdopt(TEResourceCacheCopyCachedDataForURL(resource(name))) != nullptr;
  }
};

TEST_F(ResourceCacheMetrics, CountHitsAndMissesAndThoseThatAnEvictionCaused) {
  EXPECT_FALSE(isHit("a"));
  store("a");
  EXPECT_TRUE(isHit("a"));
  store("b");
  EXPECT_FALSE(isHit("a"));

  EXPECT_THAT(
      reported(keys::scalarMetrics),
      ElementsAre(Counter("resource-cache.evicted", nullptr, 1),
                  Counter("resource-cache.evicted.out-of-space", nullptr, 1), Counter("resource-cache.hit", nullptr, 1),
                  Counter("resource-cache.miss", nullptr, 2), Counter("resource-cache.miss-after-eviction", nullptr, 1),
                  Counter("resource-cache.stored", nullptr, 2)));
}

TEST_F(ResourceCacheMetrics, CountEvictionsByTheirReason) {
  store("expiring", 10);
  clock.advance(10s);
  EXPECT_FALSE(isHit("expiring"));

  store("replaced");
  // Storing under the same URL evicts the earlier data as replaced, and null data evicts what is
  // left at the client's request. The cache is thus empty before "recalled" is stored, and no
  // eviction for lack of space mixes in.
  store("replaced");
  TEResourceCacheSetDataForURL(nullptr, resource("replaced"), nullptr, 0, nullptr, false, nullptr, nullptr);

  store("recalled");
  server.answerOnce(kTERequestType_AdBatch, response(R"({"URLsToEvict": ["http://example.test/recalled"]})"));
  answers(requestAd());

  EXPECT_THAT(reported(keys::scalarMetrics),
              IsSupersetOf({Counter("resource-cache.evicted.expired", nullptr, 1),
                            Counter("resource-cache.evicted.replaced", nullptr, 1),
                            Counter("resource-cache.evicted.client-request", nullptr, 1),
                            Counter("resource-cache.evicted.server-request", nullptr, 1)}));
}

TEST_F(ResourceCacheMetrics, DescribeTheLifeOfAnEvictedResource) {
  store("a");
  clock.advance(20s);
  EXPECT_TRUE(isHit("a"));
  EXPECT_TRUE(isHit("a"));
  // The age at eviction is 20 + 5 = 25 s and the last access lies 5 s back.
  clock.advance(5s);
  store("b");

  const auto sample = [](const char* metric, double value) {
    return AllOf(Counter(metric, nullptr, 1), HasEntry("average", value));
  };
  EXPECT_THAT(reported(keys::distributionMetrics),
              ElementsAre(sample("resource-cache.access-count", 2), sample("resource-cache.age", 25),
                          sample("resource-cache.last-access-interval", 5)));
}

}  // namespace
}  // namespace test
