#include "tests/support/Relaunch.h"

#include <gtest/gtest-spi.h>

#include <fstream>

#include "tests/support/Sandbox.h"
#include "tests/support/ServerFixture.h"

namespace test {
namespace {

using namespace std::chrono_literals;

class Relaunch : public ServerFixture {
 protected:
  std::string certificate() {
    const Request request{.type = kTERequestType_SorvanSignVekSetupCertificate};
    return std::string(TEPLDataBytes(server.usualResponse(request).data(PLSTR("certificate"))));
  }

  /// A launch's failure must reach the test's own process, and only there is it caught.
  static void expectFailure(const LaunchOptions& options, const std::function<void()>& body) {
    if (currentLaunch()) return launch(options, body);
    EXPECT_NONFATAL_FAILURE(
        try { launch(options, body); } catch (const testing::AssertionException&){}, "Launch 1 failed");
  }
};

TEST_F(Relaunch, RunsEachLaunchOnceInAProcessOfItsOwn) {
  const auto leaveMark = [](char mark) { std::ofstream(sandbox() / "marks", std::ios::app) << mark; };

  const pid_t first = launch({.isKilled = true}, [&] {
    leaveMark('1');
    return getpid();
  });
  betweenLaunches([&] { leaveMark('-'); });
  launch([&] {
    leaveMark('2');
    EXPECT_NE(getpid(), first);
  });

  std::string marks;
  std::ifstream(sandbox() / "marks") >> marks;
  EXPECT_EQ(marks, "1-2");
}

TEST_F(Relaunch, CarriesTheTimeAndTheServerOn) {
  const PLAbsoluteTime end = launch([&] {
    clock.advance(24h + 1ms);
    return clock.now();
  });
  const std::string identity = launch({.after = 1h}, [&] {
    EXPECT_EQ(clock.now(), end + 3600);
    return server.url() + certificate();
  });
  launch([&] {
    EXPECT_EQ(server.url() + certificate(), identity);
    server.replaceSigningKey();
    EXPECT_NE(server.url() + certificate(), identity);
  });
}

TEST_F(Relaunch, ReportsAFailureOfALaunchThatIsKilled) {
  expectFailure({.isKilled = true}, [] { ADD_FAILURE() << "On purpose."; });
}

TEST_F(Relaunch, ReportsAFailureAfterTheLaunchsFunction) {
  expectFailure({}, [] { std::atexit([] { _exit(1); }); });
}

}  // namespace
}  // namespace test
