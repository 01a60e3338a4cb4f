#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include "tests/support/Fetch.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunLoopThread.h"
#include "tests/support/Signer.h"

namespace test {
namespace {

constexpr const char* kServerURL = "TEVRA_TEST_SERVER_URL";
constexpr int kThreadsOfEachKind = 3;

/// Repeats `work` on a thread that nobody will stop, and returns when it has been done once.
void keepDoing(std::function<void()> work) {
  std::promise<void> done;
  const auto doneOnce = done.get_future();
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    work();
    done.set_value();
    for (;;) work();
  }).detach();
  doneOnce.wait();
}

void negotiateAndSign(SigningServer& server) {
  Signer signer;
  signer.negotiate(server, server.certificate());
  signer.sign("body");
}

/// A host that used libcrypto before we did, so that libcrypto's exit handler is in place, and whose own handler
/// runs after that, uses the platform once more, and stops the run loop.
[[noreturn]] void exitInTheMiddleOfWork(const std::string& url) {
  static SigningServer* server = nullptr;
  static RunLoopThread* loop = nullptr;
  std::atexit([] {
    negotiateAndSign(*server);
    fetch({.url = std::getenv(kServerURL), .timeout = 0.05});
    delete loop;
  });
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);

  server = new SigningServer;
  loop = new RunLoopThread;
  for (int i = 0; i < kThreadsOfEachKind; ++i) {
    keepDoing([url] { fetch({.url = url, .fields = {{"Connection", "close"}}}); });
    keepDoing([] { negotiateAndSign(*server); });
  }
  std::exit(0);
}

TEST(Exit, NeitherCrashesNorHangsWhileOtherThreadsSignAndSpeakTLS) {
  // The child runs this test again from its start, but must leave the server to its parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::optional<LoopbackServer> server;
  if (!std::getenv(kServerURL)) {
    const auto certificate = makeCertificate("IP:127.0.0.1");
    server.emplace([](const httplib::Request&, httplib::Response&) {}, certificate);
    setenv("SSL_CERT_FILE", certificate.c_str(), 1);
    setenv(kServerURL, server->url().c_str(), 1);
  }
  EXPECT_EXIT(exitInTheMiddleOfWork(std::getenv(kServerURL)), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace test
