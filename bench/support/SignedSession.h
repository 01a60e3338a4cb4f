#pragma once

#include <functional>

#include "bench/support/BarePoster.h"
#include "bench/support/Host.h"

namespace bench {

/// A host and a server that have agreed on signing, and bare libcurl ready to repeat one of the library's requests.
class SignedSession : public Session {
 public:
  static constexpr int kInFlight = 10;

  /// `send` has the library send one request of the type. The server counts these, and records none afterwards.
  SignedSession(TEProtocolRequestType type, const std::function<void()>& send)
      : poster(server.url(), recordSignedRequest(type, send), kInFlight) {}

  BarePoster poster;

 private:
  test::Request recordSignedRequest(TEProtocolRequestType type, const std::function<void()>& send) {
    // The first request starts the agreement, and the second is signed.
    for (int i = 0; i < 2; ++i) {
      send();
      waitUntilIdle();
    }
    server.stopRecording();
    const std::vector<test::Request> requests = server.requests(type);
    require(!requests.empty() && requests.back().signature == test::Signature::Valid, "No signing session came about");
    return requests.back();
  }
};

}  // namespace bench
