/*
 * Gathers metrics per client and name, and empties both collections into one report. Reporting
 * only adds to the maps; copyReport first checks that there is something to send and that the
 * interval has passed, and then takes the maps' contents, so that no value goes into two reports.
 * Asking too early leaves the metrics where they are.
 */
#include "adserver/events/TECoreAnalytics.h"

#include <algorithm>

#include "foundation/TECoreConfiguration.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

constexpr double kMinimumReportInterval = 60.0;

bool checkMetricName(PLStringRef metric) {
  return TEAssert(metric, "Unable to report a metric with NULL metric name.");
}

}  // namespace

bool TECoreAnalytics::TEMetricKey::operator<(const TEMetricKey& other) const {
  const int32_t byClient = PLStringCompare(bundleID, other.bundleID, false);
  return (byClient != 0 ? byClient : PLStringCompare(metric, other.metric, false)) < 0;
}

TEMutableDictionary TECoreAnalytics::TEMetricKey::makeEntry(int64_t count) const {
  // Totals are kept in 64 bits but sent in 32, so 3,000,000,000 goes out as 2,147,483,647 instead
  // of wrapping to a negative number.
  const auto wireCount = static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
  return TEPLDictionaryCreateMutable({{keys::metric, metric}, {keys::bundleID, bundleID}, {keys::count, wireCount}});
}

void TECoreAnalytics::reportScalarMetric(PLStringRef bundleID, PLStringRef metric, int32_t value) {
  if (checkMetricName(metric)) scalarMetrics_[{bundleID, metric}] += value;
}

void TECoreAnalytics::reportDistributionMetric(PLStringRef bundleID, PLStringRef metric, double sample) {
  if (checkMetricName(metric)) distributionMetrics_[{bundleID, metric}].addSample(sample);
}

TEDictionary TECoreAnalytics::copyReport() {
  if (scalarMetrics_.empty() && distributionMetrics_.empty()) return nullptr;
  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  // The time of the last report moves only when one is made, so asking at 59 seconds does not put
  // off the one due at 60.
  if (now - lastReportTime_ < kMinimumReportInterval) return nullptr;

  lastReportTime_ = now;
  return TEPLDictionaryCreateMutable({
      {keys::deviceModel, TEConfiguration().deviceModel.get()},
      {keys::operatingSystemDescription, TEConfiguration().operatingSystemDescription.get()},
      {keys::scalarMetrics, takeScalarMetrics()},
      {keys::distributionMetrics, takeDistributionMetrics()},
  });
}

TEArray TECoreAnalytics::takeScalarMetrics() {
  if (scalarMetrics_.empty()) return nullptr;
  TEMutableArray entries = TEPLArrayCreateMutable();
  // The exchange leaves an empty map for new reports, while the loop keeps the old one alive until
  // it ends.
  for (const auto& [key, count] : std::exchange(scalarMetrics_, {})) entries.append(key.makeEntry(count));
  return entries;
}

TEArray TECoreAnalytics::takeDistributionMetrics() {
  if (distributionMetrics_.empty()) return nullptr;
  TEMutableArray entries = TEPLArrayCreateMutable();
  for (const auto& [key, statistics] : std::exchange(distributionMetrics_, {})) {
    const TEMutableDictionary entry = key.makeEntry(statistics.count());
    entry.set(keys::average, statistics.mean());
    entry.set(keys::standardDeviation, statistics.standardDeviation());
    entries.append(entry);
  }
  return entries;
}
