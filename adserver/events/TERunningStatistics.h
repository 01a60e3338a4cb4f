#pragma once

#include <cstdint>

/// The mean and spread of a series of samples, which are not kept.
class TERunningStatistics {
 public:
  /// The sample counts `weight` times. One that is not finite, or has no positive weight, is ignored.
  void addSample(double sample, int32_t weight = 1);

  /// The sum of the weights.
  int64_t count() const { return count_; }
  double mean() const { return mean_; }

  /// 0 below a count of two.
  double standardDeviation() const;

 private:
  int64_t count_ = 0;
  double mean_ = 0;
  double squaredDeviations_ = 0;
};
