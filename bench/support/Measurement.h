#pragma once

#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {

/// What a figure is, and the bound on its ratio to its baseline: a lower one for a rate, an upper one for the rest.
struct Target {
  enum class Kind { Cost, Rate, Bytes, Count };

  Kind kind;
  double ratio;
};

constexpr Target costAtMost(double ratio) {
  return {Target::Kind::Cost, ratio};
}

constexpr Target rateAtLeast(double ratio) {
  return {Target::Kind::Rate, ratio};
}

constexpr Target bytesAtMost(double ratio) {
  return {Target::Kind::Bytes, ratio};
}

constexpr Target countAtMost(double ratio) {
  return {Target::Kind::Count, ratio};
}

struct Row {
  std::string_view name;  ///< "<what is measured> / <against what>"
  Target target;
};

/// A cost is in seconds, and a rate in units of work a second.
struct Result {
  double figure;
  double baseline;
};

/// Rows of the report, and the run that gives a result for each. The run has a new process to itself.
struct Measurement {
  std::vector<Row> rows;
  std::function<std::vector<Result>()> run;
};

inline std::vector<Measurement>& measurements() {
  static std::vector<Measurement> declared;
  return declared;
}

/// Adds a measurement to the report. Define one at namespace scope.
struct Declared {
  explicit Declared(Measurement measurement) { measurements().push_back(std::move(measurement)); }
};

/// Fails the measurement, because work that went wrong must not give a figure.
inline void require(bool condition, const char* failure) {
  if (!condition) throw std::runtime_error(failure);
}

}  // namespace bench
