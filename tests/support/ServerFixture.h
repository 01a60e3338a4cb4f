#pragma once

#include <gmock/gmock.h>

#include "tests/support/LogRecorder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Relaunch.h"
#include "tests/support/RunLoopThread.h"
#include "tools/test_server/AdServer.h"

namespace test {

/// The library's surroundings: a clock that the test moves, a host that listens and runs the main run loop, and a
/// server at the default ad server URL. Nothing of the library is started.
///
/// `clock.settle()` waits for every exchange but those that the server holds. The fixture settles once more after the
/// test's body, whose locals are gone by then. Exchanges that are still held never complete.
class ServerFixture : public testing::Test {
 protected:
  ServerFixture();
  void TearDown() override;

  /// For a further server whose holds `clock` knows of.
  static AdServer::Options serverOptions();

  ManualClock clock;
  LogRecorder log;
  AdServer server;

 private:
  RunLoopThread runLoop_;  // Stops first, so that the library does not hear the server go.
};

}  // namespace test
