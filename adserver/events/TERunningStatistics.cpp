#include "adserver/events/TERunningStatistics.h"

#include <cmath>

void TERunningStatistics::addSample(double sample, int32_t weight) {
  if (!std::isfinite(sample) || weight <= 0) return;
  const auto earlierCount = static_cast<double>(count_);
  count_ += weight;
  const double deviation = sample - mean_;
  const double shift = deviation * (weight / static_cast<double>(count_));
  mean_ += shift;
  squaredDeviations_ += earlierCount * deviation * shift;
}

double TERunningStatistics::standardDeviation() const {
  return count_ < 2 ? 0 : std::sqrt(squaredDeviations_ / static_cast<double>(count_ - 1));
}
