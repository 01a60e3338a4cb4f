#include "adserver/cache/TEAdCachePacing.h"

#include <algorithm>
#include <cmath>

#include "services/network/TEAdServerBackoffRecord.h"

namespace {

constinit const TEKey kLastResponseTimeKey{"kTEAdCacheLastResponseTimeKey"};
constinit const TEKey kMinimumRequestIntervalKey{"kTEAdCacheMinimumRequestIntervalKey"};
constinit const TEKey kUnfilledDurationKey{"kTEAdCacheAccumulatedUnfilledDurationKey"};
constinit const TEKey kUnfilledClientCountKey{"kTEAdCacheAccumulatedUnfilledClientCountKey"};
constinit const TEKey kConsecutiveErrorsKey{"kTEAdCacheConsecutiveErrorsKey"};

}  // namespace

std::optional<double> TEAdCachePacing::keptRequestInterval(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
  return std::min(*seconds, kMaximumRequestInterval);
}

void TEAdCachePacing::recordSuccess() {
  *this = {.minimumRequestInterval = minimumRequestInterval, .lastResponseTime = PLAbsoluteTimeGetCurrent()};
}

void TEAdCachePacing::recordFailure() {
  // A damaged store can hand back any count.
  const int32_t earlierErrors = std::clamp(consecutiveErrors, 0, INT32_MAX - 1);
  *this = {.minimumRequestInterval = minimumRequestInterval,
           .lastResponseTime = PLAbsoluteTimeGetCurrent(),
           .consecutiveErrors = earlierErrors + 1};
}

void TEAdCachePacing::recordUnfilledRequest(double secondsWaited) {
  unfilledDuration += secondsWaited;
  ++unfilledClientCount;
}

void TEAdCachePacing::resetBackoff() {
  consecutiveErrors = 0;
  lastResponseTime = 0;
}

double TEAdCachePacing::remainingDelay(double interval) const {
  const double backoff = consecutiveErrors > 0 ? TEBackoffRemainingTime(consecutiveErrors, lastResponseTime) : 0.0;
  return std::max(backoff, lastResponseTime + interval - PLAbsoluteTimeGetCurrent());
}

void TEAdCachePacing::writeTo(const TEMutableDictionary& state) const {
  state.set(kLastResponseTimeKey, lastResponseTime);
  state.set(kMinimumRequestIntervalKey, minimumRequestInterval);
  state.set(kUnfilledDurationKey, unfilledDuration);
  state.set(kUnfilledClientCountKey, static_cast<int32_t>(unfilledClientCount));
  state.set(kConsecutiveErrorsKey, consecutiveErrors);
}

void TEAdCachePacing::readFrom(const TEDictionary& state) {
  // One stored while the date was set ahead would hold back every request until that date, launch after launch.
  lastResponseTime =
      std::min(PLAbsoluteTimeGetCurrent(), state.number(kLastResponseTimeKey).value_or(lastResponseTime));
  minimumRequestInterval =
      keptRequestInterval(state.number(kMinimumRequestIntervalKey)).value_or(minimumRequestInterval);
  unfilledDuration = state.number(kUnfilledDurationKey).value_or(unfilledDuration);
  unfilledClientCount = state.int32(kUnfilledClientCountKey).value_or(unfilledClientCount);
  consecutiveErrors = state.int32(kConsecutiveErrorsKey).value_or(consecutiveErrors);
}
