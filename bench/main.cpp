// Prints a row for each comparison whose name contains the argument, or for all.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/Comparison.h"

namespace bench {
namespace {

std::string format(const char* pattern, auto... values) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), pattern, values...);
  return text.data();
}

std::string formatCost(double seconds) {
  if (seconds < 1e-6) return format("%.1f ns", seconds * 1e9);
  if (seconds < 1e-3) return format("%.1f us", seconds * 1e6);
  return format("%.1f ms", seconds * 1e3);
}

std::string formatRate(double seconds) {
  return format("%.0f /s", 1 / seconds);
}

struct Row {
  std::string figure, baseline, ratio, target, verdict;
};

Row judge(Costs costs, Target target) {
  const bool isCost = target.kind == Target::Kind::Cost;
  const auto formatFigure = isCost ? formatCost : formatRate;
  const double ratio = isCost ? costs.figure / costs.baseline : costs.baseline / costs.figure;
  const bool met = isCost ? ratio <= target.ratio : ratio >= target.ratio;
  return {formatFigure(costs.figure), formatFigure(costs.baseline), format("%.2fx", ratio),
          format("%s %gx", isCost ? "<=" : ">=", target.ratio), met ? "ok" : "missed"};
}

void print(std::string_view name, const Row& row) {
  size_t width = 0;
  for (const Comparison& comparison : comparisons()) width = std::max(width, comparison.name.size());
  std::printf("%-*s %11s %11s %7s %8s  %s\n", static_cast<int>(width), std::string(name).c_str(), row.figure.c_str(),
              row.baseline.c_str(), row.ratio.c_str(), row.target.c_str(), row.verdict.c_str());
  std::fflush(stdout);
}

int report(const Comparison& comparison) try {
  print(comparison.name, judge(measure(comparison), comparison.target));
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return EXIT_FAILURE;
}

/// The library's singletons and threads live as long as the process, and would weigh on the next comparison.
bool reportInOwnProcess(const Comparison& comparison) {
  const pid_t child = fork();
  if (child == 0) std::exit(report(comparison));
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && status == 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const std::string_view filter = argc > 1 ? argv[1] : "";
  int result = EXIT_SUCCESS;
  bench::print("", {"figure", "baseline", "ratio", "target", ""});
  for (const bench::Comparison& comparison : bench::comparisons()) {
    if (comparison.name.find(filter) == std::string_view::npos || bench::reportInOwnProcess(comparison)) continue;
    bench::print(comparison.name, {.verdict = "failed"});
    result = EXIT_FAILURE;
  }
  return result;
}
