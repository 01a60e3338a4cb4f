#pragma once

#include <map>

#include "adserver/TEAdServer.h"
#include "adserver/events/TERunningStatistics.h"

/// Collects the counters and distributions that go to the server as one report from time to time, and the quality of
/// the network, which goes with every ad request. Everything runs on the ad server's queue; from elsewhere, report
/// through the functions of TEAnalytics.h.
class TECoreAnalytics final : public TESingleton<TECoreAnalytics>, public TEAdServerDispatchTarget {
 public:
  /// `bundleID` may be null.
  void reportScalarMetric(PLStringRef bundleID, PLStringRef metric, int32_t value);
  void reportDistributionMetric(PLStringRef bundleID, PLStringRef metric, double sample);

  /// Hands over the metrics so far as a LogAggregateMetrics request. Null when there are none, or within a minute of
  /// the last report or of the collector's start.
  TEDictionary copyReport();

  void reportLatency(double seconds) { latency_.addSample(seconds); }
  void reportBandwidth(int32_t bytes, double seconds) { bandwidth_.addSample(bytes / seconds, bytes); }

  /// In seconds.
  const TERunningStatistics& latency() const { return latency_; }

  /// In bytes per second, weighted by bytes: its count is their total.
  const TERunningStatistics& bandwidth() const { return bandwidth_; }

 private:
  friend TESingleton;

  struct TEMetricKey {
    bool operator<(const TEMetricKey& other) const;

    /// The start of the metric's entry in a report.
    TEMutableDictionary makeEntry(int64_t count) const;

    TEString bundleID;
    TEString metric;
  };

  TECoreAnalytics() = default;

  TEArray takeScalarMetrics();
  TEArray takeDistributionMetrics();

  TERunningStatistics latency_;
  TERunningStatistics bandwidth_;
  PLAbsoluteTime lastReportTime_ = PLAbsoluteTimeGetCurrent();
  std::map<TEMetricKey, int64_t> scalarMetrics_;
  std::map<TEMetricKey, TERunningStatistics> distributionMetrics_;
};
