/*
 * Derives the wait from a failure count and the time of the last response. The clock is read at
 * each question, so a backoff runs out by itself, without a timer or a change to the record.
 */
#include "services/network/TEAdServerBackoffRecord.h"

#include <algorithm>
#include <cmath>

#include "foundation/TECoreConfiguration.h"

namespace {

constexpr int32_t kMaxDoublings = 3;
constexpr double kRecentInterval = 2.0;

}  // namespace

double TEBackoffRemainingTime(int32_t failureCount, PLAbsoluteTime lastFailureTime) {
  // With a gain of g, the counts 1, 2, 3 and 4 wait g, 2g, 4g and 8g; a count of 5 is clamped to 4
  // and waits 8g too.
  const int32_t doublings = std::clamp(failureCount, 1, 1 + kMaxDoublings) - 1;
  const double delay = std::ldexp(TEConfiguration().backoffGain.get(), doublings);
  return std::max(0.0, delay + lastFailureTime - PLAbsoluteTimeGetCurrent());
}

double TEAdServerBackoffRecord::remainingBackoff() const {
  return failureCount_ > 0 ? TEBackoffRemainingTime(failureCount_, lastResponseTime_) : 0.0;
}

bool TEAdServerBackoffRecord::hadRecentSuccess() const {
  return failureCount_ == 0 && PLAbsoluteTimeGetCurrent() - lastResponseTime_ < kRecentInterval;
}

void TEAdServerBackoffRecord::recordFailure() {
  // Ask before the time is overwritten: with the new time, a record that has failures would look
  // as if it were still waiting, and its count would stop growing.
  if (!isInBackoff()) ++failureCount_;
  lastResponseTime_ = PLAbsoluteTimeGetCurrent();
}

void TEAdServerBackoffRecord::recordSuccess() {
  failureCount_ = 0;
  lastResponseTime_ = PLAbsoluteTimeGetCurrent();
}
