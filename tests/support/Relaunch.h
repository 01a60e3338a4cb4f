// A relaunch is a real second process:
//
//     TEST_F(Cache, SurvivesAKill) {
//       const std::string first = launch({.isKilled = true}, [&] { start(); ...; return identifier; });
//       launch({.after = 1h}, [&] { start(); ... });
//     }
//
// Each `launch` runs the test anew in a child process, where the fixture is made again and only that launch's function
// is called. So the library must be started inside the launches, and neither by the fixture's constructor nor by the
// statements around them, which run in the test's own process and in every child up to its launch.
//
// The launches share the sandbox and, through ManualClock and ServerFixture, the time and the server's address and
// signing key. The server's script and records are each launch's own.
#pragma once

#include <TevraPlatform/PLTime.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace test {

struct LaunchOptions {
  std::chrono::duration<double> after{};  ///< The time since the previous launch ended.
  bool isKilled = false;                  ///< It ends by SIGKILL as soon as its function returns, without settling.
};

/// What a launch is told by the test's own process.
struct LaunchContext {
  int number = 0;
  PLAbsoluteTime startTime = 0;
  int serverPort = 0;
  std::string signingKey;
};

/// Nothing in the test's own process.
std::optional<LaunchContext> currentLaunch();

std::string runLaunch(const LaunchOptions& options, const std::function<std::string()>& body);

/// Returns what `body` returns, for later launches to use: nothing, a std::string or a plain value such as a number.
/// A launch that fails, crashes or upsets a sanitizer fails the test and ends it.
template <class Body>
auto launch(const LaunchOptions& options, Body body) {
  using Result = decltype(body());
  if constexpr (std::is_void_v<Result>) {
    runLaunch(options, [&] { return body(), std::string(); });
  } else if constexpr (std::is_same_v<Result, std::string>) {
    return runLaunch(options, body);
  } else {
    static_assert(std::is_trivially_copyable_v<Result> && !std::is_pointer_v<Result>);
    Result result{};
    const std::string bytes = runLaunch(options, [&] {
      result = body();
      return std::string(reinterpret_cast<const char*>(&result), sizeof result);
    });
    std::memcpy(&result, bytes.data(), sizeof result);
    return result;
  }
}

template <class Body>
auto launch(Body body) {
  return launch({}, body);
}

/// Runs only in the test's own process: for looking at stored files, or damaging them.
inline void betweenLaunches(const std::function<void()>& body) {
  if (!currentLaunch()) body();
}

}  // namespace test
