#pragma once

#include <TevraCore/TELogging.h>

#include <string>
#include <string_view>
#include <vector>

namespace test {

/// Listens to the library as a host does, for as long as it lives. With TEVRA_TEST_LOG set it also prints.
class LogRecorder {
 public:
  LogRecorder();
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;
  ~LogRecorder();

  /// The log lines so far, of one category or of all.
  std::vector<std::string> lines(std::string_view category = {}) const;

  /// The failed checks so far.
  std::vector<std::string> assertions() const;
};

}  // namespace test
