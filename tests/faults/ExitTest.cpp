#include <algorithm>

#include "tests/faults/BusyHost.h"
#include "tests/support/LoopbackServer.h"

namespace test {
namespace {

constexpr int kMostLines = 600;

/// The parameter is the host's way of ending.
class Exit : public BusyHostFixture, public testing::WithParamInterface<const char*> {
 protected:
  Exit() {
    setenv("SSL_CERT_FILE", certificate_.c_str(), 1);
    serveAds(R"({"trackingURL": [")" + tracker_.url() + R"("]})");
  }

  bool hasSeenSigningAndTLS() const {
    const auto isSigned = [](const Request& request) { return request.signature == Signature::Valid; };
    return wasTracked_ && std::ranges::any_of(server.requests(kTERequestType_LogImpression), isSigned);
  }

 private:
  // Closing each connection gives every impression a handshake of its own.
  void track(httplib::Response& response) {
    response.set_header("Connection", "close");
    wasTracked_ = true;
  }

  std::atomic<bool> wasTracked_ = false;
  const std::filesystem::path certificate_ = makeCertificate("IP:127.0.0.1");
  const LoopbackServer tracker_{[this](const auto&, auto& response) { track(response); }, certificate_};
};

TEST_P(Exit, NeitherCrashesNorHangsWithWorkInFlight) {
  for (int run = 0; run < runCount(2); ++run) {
    BusyHost host(server.url(), GetParam());
    // The first run shows that the host does all kinds of work. The others may end while it is still starting.
    if (run == 0) {
      host.runUntil([&] { return hasSeenSigningAndTLS(); });
      host.runUntilLine("log Stored value for 'AdCache");
    }
    host.runForLines(randomUpTo(kMostLines));
    ASSERT_EQ(host.end(), "status 0") << "in run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(By, Exit, testing::Values("main", "completion", "logging", "dlclose"),
                         [](const auto& ending) { return std::string(ending.param); });

}  // namespace
}  // namespace test
