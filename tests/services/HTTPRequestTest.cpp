/*
 * Sends HEAD requests from a dispatch target of its own and collects every completion, so a test
 * sees both a missing and a doubled one. An outcome is a single error, null on success. Reading
 * the outcomes needs a settled clock, as both the fetch and its completion are queued.
 */
#include "services/network/TEHTTPRequest.h"

#include "tests/services/RequestFixture.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Fetcher final : public TESerialDispatchTarget {
 public:
  Fetcher() : TESerialDispatchTarget("test.fetcher") {}

  void fetch(PLURLRef target, bool isCancelled) {
    // This is the only reference on the caller's side and ends with the method, so the request
    // must stay alive by itself until it has called `didFinish`.
    const auto request = TEMake<TEHTTPRequestImplementation<Fetcher>>(target, PLSTR("HEAD"), nullptr, nullptr, this,
                                                                      &Fetcher::didFinish);
    request->start(30);
    // Runs in the same task as the start, so even a request that fails at once must stay silent.
    if (isCancelled) request->cancel();
  }

  std::vector<TEError> outcomes;

 private:
  void didFinish(TEHTTPRequest*, PLDataRef, PLErrorRef error) { outcomes.emplace_back(error); }
};

class HTTPFetch : public ServerFixture {
 protected:
  std::vector<TEError> fetch(const TEURL& target, bool isCancelled = false) {
    const auto fetcher = TEMake<Fetcher>();
    TEDispatchAsyncMemberCall(fetcher, &Fetcher::fetch, target, isCancelled);
    clock.settle();
    return fetcher->outcomes;
  }
};

TEST_F(HTTPFetch, CompletesOnceThoughNobodyHoldsIt) {
  EXPECT_THAT(fetch(url(server.url() + "/pixel")), ElementsAre(testing::IsFalse()));
  EXPECT_EQ(server.fetches().at(0).method, "HEAD");
  EXPECT_EQ(server.fetches().at(0).target, "/pixel");
}

TEST_F(HTTPFetch, FailsWhenNoConnectionCanBeMade) {
  // A null URL and one that is not HTTP must report through the completion as well.
  for (const TEURL& target : {TEURL(), url("file:///etc/hostname")}) {
    EXPECT_THAT(fetch(target), ElementsAre(IsError(text(kPLNetworkErrorDomain), kPLNetworkErrorBadRequest)));
  }
}

TEST_F(HTTPFetch, DoesNotCompleteAfterACancel) {
  EXPECT_THAT(fetch(url(server.url()), true), IsEmpty());
  EXPECT_THAT(fetch(url("file:///etc/hostname"), true), IsEmpty());
}

}  // namespace
}  // namespace test
