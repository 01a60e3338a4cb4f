#pragma once

#include <string>

#include "bench/support/Mailbox.h"
#include "tests/support/RunLoopThread.h"
#include "tools/test_server/AdServer.h"

namespace bench {

/// Starts the library as a player does, with an empty store and without logging. A process can have only one.
class Host {
 public:
  explicit Host(const std::string& serverURL);

  /// Requests a banner and waits for it. One thread at a time.
  TEDictionary obtainAd();

 private:
  test::RunLoopThread runLoop_;
  Mailbox mailbox_;
};

/// A host and its server in one process.
struct Session {
  test::AdServer server;
  Host host{server.url()};
};

/// Returns when the queues and the network have nothing to do. Timers may still be pending.
void waitUntilIdle();

}  // namespace bench
