#pragma once

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

namespace bench {

/// A bound on a figure's ratio to its baseline.
struct Target {
  enum class Kind { Cost, Rate };

  Kind kind;
  double ratio;
};

constexpr Target costAtMost(double ratio) {
  return {Target::Kind::Cost, ratio};
}

constexpr Target rateAtLeast(double ratio) {
  return {Target::Kind::Rate, ratio};
}

/// One row of the report. Both functions are called many times, by turns, in a process that no other comparison
/// shares, and are timed by the wall clock. One iteration is one unit of work: use `KeepRunningBatch` for work that
/// comes in batches, and throw when the work went wrong.
struct Comparison {
  using Function = void (*)(benchmark::State&);

  std::string_view name;  ///< "<what is measured> / <against what>"
  Function figure;
  Function baseline;
  Target target;
};

/// Adds a comparison to the report. Define one at namespace scope.
struct Declared {
  explicit Declared(const Comparison& comparison);
};

const std::vector<Comparison>& comparisons();

/// Seconds for each iteration.
struct Costs {
  double figure;
  double baseline;
};

/// The medians of several repetitions.
Costs measure(const Comparison& comparison);

}  // namespace bench
