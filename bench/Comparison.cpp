#include "bench/Comparison.h"

#include <algorithm>
#include <thread>

namespace bench {
namespace {

constexpr int kRepetitions = 11;
constexpr double kSecondsPerRepetition = 0.05;

std::vector<Comparison>& declared() {
  static std::vector<Comparison> all;
  return all;
}

/// The repetitions of one function.
class Samples final : private benchmark::BenchmarkReporter {
 public:
  explicit Samples(Comparison::Function function) : function_(function) {}

  void takeOne() {
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("sample", function_)->UseRealTime()->MinTime(kSecondsPerRepetition);
    benchmark::RunSpecifiedBenchmarks(this, "sample");
  }

  double median() {
    std::ranges::sort(costs_);
    return costs_[costs_.size() / 2];
  }

 private:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      costs_.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    }
  }

  Comparison::Function function_;
  std::vector<double> costs_;
};

}  // namespace

Declared::Declared(const Comparison& comparison) {
  declared().push_back(comparison);
}

const std::vector<Comparison>& comparisons() {
  return declared();
}

Costs measure(const Comparison& comparison) {
  // Until a process has had a second thread the C library leaves out its atomic instructions, as in no real host.
  std::thread([] {}).join();

  Samples figure(comparison.figure);
  Samples baseline(comparison.baseline);
  // By turns, so that a change in the machine's load falls on both.
  for (int i = 0; i < kRepetitions; ++i) {
    figure.takeOne();
    baseline.takeOne();
  }
  return {.figure = figure.median(), .baseline = baseline.median()};
}

}  // namespace bench
