#pragma once

#include <benchmark/benchmark.h>

#include "bench/support/Measurement.h"

namespace bench {

/// Two functions that are called many times, by turns, and timed by the wall clock. One iteration is one unit of work:
/// use `KeepRunningBatch` for work that comes in batches, and a static variable for what is set up once.
struct Comparison {
  using Function = void (*)(benchmark::State&);

  std::string_view name;
  Function figure;
  Function baseline;
  Target target;
  int repetitions = 11;
};

/// One row, with the medians of the repetitions.
Measurement timed(const Comparison& comparison);

}  // namespace bench
