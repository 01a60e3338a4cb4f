// Prints the report: every measurement, or those with a row whose name contains the argument, a shell pattern.

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/ChildProcess.h"
#include "bench/support/Measurement.h"
#include "tests/support/Sandbox.h"

namespace bench {
namespace {

std::string format(const char* pattern, auto... values) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), pattern, values...);
  return text.data();
}

std::string formatValue(double value, Target::Kind kind) {
  if (kind == Target::Kind::Rate) return format("%.0f /s", value);
  if (kind == Target::Kind::Bytes) return format("%.0f KiB", value / 1024);
  if (kind == Target::Kind::Count) return format("%.0f", value);
  if (value < 1e-6) return format("%.1f ns", value * 1e9);
  if (value < 1e-3) return format("%.1f us", value * 1e6);
  return format("%.1f ms", value * 1e3);
}

struct Cells {
  std::string figure, baseline, ratio, target, verdict;
};

Cells judge(Result result, Target target) {
  const bool isLowerBound = target.kind == Target::Kind::Rate;
  const double ratio = result.figure / result.baseline;
  const bool isMet = isLowerBound ? ratio >= target.ratio : ratio <= target.ratio;
  return {formatValue(result.figure, target.kind), formatValue(result.baseline, target.kind), format("%.2fx", ratio),
          format("%s %gx", isLowerBound ? ">=" : "<=", target.ratio), isMet ? "ok" : "missed"};
}

int nameWidth() {
  size_t width = 0;
  for (const Measurement& measurement : measurements()) {
    for (const Row& row : measurement.rows) width = std::max(width, row.name.size());
  }
  return static_cast<int>(width);
}

void print(std::string_view name, const Cells& cells) {
  std::printf("%-*s %11s %11s %7s %10s  %s\n", nameWidth(), std::string(name).c_str(), cells.figure.c_str(),
              cells.baseline.c_str(), cells.ratio.c_str(), cells.target.c_str(), cells.verdict.c_str());
  std::fflush(stdout);
}

void runAndPrint(const Measurement& measurement) {
  const std::vector<Result> results = measurement.run();
  for (size_t i = 0; const Row& row : measurement.rows) print(row.name, judge(results.at(i++), row.target));
}

/// In a process of its own, because the library's singletons and threads would weigh on the next measurement.
bool report(const Measurement& measurement) {
  if (ChildProcess([&] { runAndPrint(measurement); }).wait()) return true;
  for (const Row& row : measurement.rows) print(row.name, {.verdict = "failed"});
  return false;
}

std::vector<Measurement> select(const std::string& pattern) {
  const auto matches = [&](const Row& row) {
    return fnmatch(('*' + pattern + '*').c_str(), std::string(row.name).c_str(), FNM_CASEFOLD) == 0;
  };
  std::vector<Measurement> selected = measurements();
  std::erase_if(selected, [&](const Measurement& each) { return std::ranges::none_of(each.rows, matches); });
  return selected;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const std::string pattern = argc > 1 ? argv[1] : "";
  const std::vector<bench::Measurement> selected = bench::select(pattern);
  if (selected.empty()) {
    std::fprintf(stderr, "No row's name contains \"%s\".\n", pattern.c_str());
    return EXIT_FAILURE;
  }

  // Made here, so that it keeps the user's preferences and proxies from every measurement, and outlasts them all.
  test::sandbox();
  bench::print("", {"figure", "baseline", "ratio", "target", ""});
  int status = EXIT_SUCCESS;
  for (const bench::Measurement& measurement : selected) {
    if (!bench::report(measurement)) status = EXIT_FAILURE;
  }
  return status;
}
