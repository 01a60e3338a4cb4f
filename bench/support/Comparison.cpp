#include "bench/support/Comparison.h"

#include <algorithm>
#include <thread>

namespace bench {
namespace {

constexpr double kSecondsPerRepetition = 0.05;

/// The repetitions of one function.
class Samples final : private benchmark::BenchmarkReporter {
 public:
  explicit Samples(Comparison::Function function) : function_(function) {}

  void takeOne() {
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("sample", function_)->UseRealTime()->MinTime(kSecondsPerRepetition);
    benchmark::RunSpecifiedBenchmarks(this, "sample");
  }

  /// In seconds for each iteration.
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

Result compare(const Comparison& comparison) {
  // Until a process has had a second thread the C library leaves out its atomic instructions, as in no real host.
  std::thread([] {}).join();

  Samples figure(comparison.figure);
  Samples baseline(comparison.baseline);
  // By turns, so that a change in the machine's load falls on both.
  for (int i = 0; i < comparison.repetitions; ++i) {
    figure.takeOne();
    baseline.takeOne();
  }
  if (comparison.target.kind == Target::Kind::Rate) return {1 / figure.median(), 1 / baseline.median()};
  return {figure.median(), baseline.median()};
}

}  // namespace

Measurement timed(const Comparison& comparison) {
  return {.rows = {{comparison.name, comparison.target}}, .run = [=] { return std::vector{compare(comparison)}; }};
}

}  // namespace bench
