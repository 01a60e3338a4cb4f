#pragma once

#include <array>
#include <string>

#include "bench/support/ChildProcess.h"
#include "tools/test_server/AdServer.h"

namespace bench {

/// The test server in a process of its own, where its memory, threads and sockets cannot be taken for the library's.
/// It ends with this process at the latest. Make it before the first thread.
class ServerProcess {
 public:
  using Step = void (*)(test::AdServer& server);

  /// Both steps run in that process: `prepare` before this returns, and `verify` at `finish`.
  ServerProcess(Step prepare, Step verify);

  const std::string& url() const { return url_; }

  /// Ends the server, and fails the measurement if `verify` does.
  void finish() const;

 private:
  /// The ends of a socket pair, on which the server tells its URL and then waits for the hang-up.
  const std::array<int, 2> channel_;
  const ChildProcess process_;
  const std::string url_;
};

}  // namespace bench
