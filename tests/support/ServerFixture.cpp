#include "tests/support/ServerFixture.h"

#include "foundation/TECoreConfiguration.h"

namespace test {
namespace {

AdServer::Options sameInEveryLaunch(AdServer::Options options) {
  if (const std::optional<LaunchContext> context = currentLaunch()) {
    options.port = context->serverPort;
    options.signingKey = context->signingKey;
  }
  return options;
}

}  // namespace

ServerFixture::ServerFixture() : server(sameInEveryLaunch(serverOptions())) {
  TEConfiguration().defaultAdServerURL.set(TEStdStringToPLURL(server.url()));
}

void ServerFixture::TearDown() {
  clock.settle();
  EXPECT_THAT(server.faults(), testing::IsEmpty());
}

AdServer::Options ServerFixture::serverOptions() {
  return {.holdHook = [] { return [ticket = ManualClock::park()] { ManualClock::unpark(ticket); }; }};
}

}  // namespace test
