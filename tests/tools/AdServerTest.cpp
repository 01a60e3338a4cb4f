#include <fstream>
#include <list>

#include "protocol_dictionary/TEMessageKeys.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "tests/support/Ads.h"
#include "tests/support/Fetch.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Signer.h"
#include "tests/support/Values.h"
#include "tools/test_server/Frame.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace testing;

constexpr auto kEvent = kTERequestType_LogSysEvent;
constexpr const char* kSignatureHeader = "X-Vossel-ActionSignature";

class TestServer : public ServerFixture {
 protected:
  FetchRequest post(TEProtocolRequestType type, const TEDictionary& message = {}) const {
    const std::string bytes = TEProtocolEncode(type, TEMessageRole::Request, message).value();
    return {.url = server.url() + text(TEProtocolGetURLSuffixForRequestType(type)),
            .method = "POST",
            .body = Frame{.type = static_cast<uint32_t>(type), .message = bytes}.bytes()};
  }

  TEDictionary ask(TEProtocolRequestType type, const TEDictionary& message = {}) const {
    const std::string body = fetch(post(type, message)).body;
    return TEProtocolDecode(type, TEMessageRole::Response, Frame::parse(body).value().message);
  }
};

TEST_F(TestServer, FillsASlotWithTheAdsThatFitAndAreNotCached) {
  server.setAds({bannerAd("banner"), audioAd("cached"), audioAd("used up"),
                 audioAd("elsewhere", R"({"specification": {"section": "news"}})")});

  const TEDictionary slot = ask(kTERequestType_AdSlot, TEDictionary::from(json(R"({"requests": [
    {"specification": {"type": 5}, "cachedAds": [{"uniqueIdentifier": "cached", "remainingImpressionCount": 1},
                                                 {"uniqueIdentifier": "used up", "remainingImpressionCount": 0}]},
    {"specification": {"type": 8}}]})")));

  const auto batches = slot.array(keys::responses).all<TEDictionary>();
  ASSERT_THAT(batches, ElementsAre(HasEntry(keys::error, nullptr), HasEntry(keys::error, 1)));
  EXPECT_THAT(batches[0].array(keys::ad).all<TEDictionary>(),
              ElementsAre(AllOf(HasEntry(keys::impressionIdentifierData, bytes("used up")),
                                HasEntry(keys::audioURL, server.url() + "/audio"),
                                HasEntry(keys::expirationDate, TEUnixTimeNow() + 86400))));
}

TEST_F(TestServer, NamesTheMistakeInACatalogue) {
  const std::pair<const char*, const char*> cases[] = {
      {"[", "not a JSON object"},
      {R"({"ads": [{"bannerUrl": ""}]})", R"("bannerUrl" is no key)"},
      {R"({"ads": [{"action": "Dance"}]})", R"("action" has a value)"},
      {R"({"ads": [{"trackingURL": ""}]})", R"("trackingURL" must be an array)"},
      {R"({"responses": {"Batch": {}}})", R"("Batch" is no request type)"}};
  for (const auto& [content, complaint] : cases) {
    std::ofstream(sandbox() / "catalogue.json") << content;
    EXPECT_THAT([] { AdServer({.catalogue = sandbox() / "catalogue.json"}); },
                ThrowsMessage<std::invalid_argument>(HasSubstr(complaint)));
  }
}

TEST_F(TestServer, RejectsWhatIsNoRequestOfTheProtocol) {
  const AdServer other;
  const std::string bodies[] = {"", post(kEvent).body.value() + "x", post(kTERequestType_AdBatch).body.value(),
                                Frame{.type = kEvent, .message = "\xff"}.bytes()};
  for (const std::string& body : bodies) {
    EXPECT_EQ(fetch({.url = other.url() + "/1.9/event/sys/event", .method = "POST", .body = body}).status, 400);
  }
  EXPECT_THAT(other.faults(), SizeIs(std::size(bodies)));
  EXPECT_THAT(other.requests(), IsEmpty());
}

TEST_F(TestServer, TellsAValidSignatureFromAnInvalidOne) {
  Signer signer;
  const TEDictionary setup = ask(kTERequestType_SorvanSignVekSetupCertificate);
  const TEData offer = bytes(signer.exchange(TEPLDataBytes(setup.data(keys::certificate))).output);
  const TEDictionary session = ask(kTERequestType_SorvanSignVekSetup, dictionary({{keys::buffer, offer}}));
  ASSERT_EQ(signer.exchange(TEPLDataBytes(session.data(keys::buffer))).status, kPavaneVekStatusDone);

  FetchRequest request = post(kEvent);
  fetch(request);
  request.fields[kSignatureHeader] = text(TEBase64Encode(bytes(signer.sign("another body").output)));
  fetch(request);
  request.fields[kSignatureHeader] = text(TEBase64Encode(bytes(signer.sign(*request.body).output)));
  const Outcome answer = fetch(request);

  EXPECT_THAT(server.requests(kEvent), ElementsAre(Field(&Request::signature, Signature::Missing),
                                                   Field(&Request::signature, Signature::Invalid),
                                                   Field(&Request::signature, Signature::Valid)));
  EXPECT_EQ(signer.verify(TEPLDataBytes(TEBase64Decode(string(answer.fields.at(kSignatureHeader)))), answer.body), 0);
}

TEST_F(TestServer, HoldsManyRequestsAtOnceWhileTheClockSettles) {
  constexpr size_t kCount = 30;
  server.hold(kEvent);
  std::list<Fetch> fetches;
  while (fetches.size() < kCount) fetches.emplace_back(post(kEvent)).start();
  const auto finished = [&] { return std::ranges::count_if(fetches, &Fetch::isOver); };
  clock.settle();
  EXPECT_EQ(server.mostInFlight(), kCount);

  server.releaseOldest(kEvent);
  clock.settle();
  EXPECT_EQ(finished(), 1);

  server.release(kEvent);
  clock.settle();
  EXPECT_EQ(finished(), kCount);
}

TEST_F(TestServer, ForgetsAHeldRequestThatTimedOut) {
  server.hold(kEvent);
  Fetch abandoned(post(kEvent));
  abandoned.start();
  clock.advance(1min);
  EXPECT_EQ(abandoned.outcome().errorCode, kPLNetworkErrorTimedOut);

  Fetch next(post(kEvent));
  next.start();
  clock.settle();
  server.releaseOldest(kEvent);
  EXPECT_EQ(next.outcome().status, 200);
  EXPECT_EQ(server.mostInFlight(), 1);
}

TEST_F(TestServer, DropsAConnectionThatWasKeptAliveWithoutASecondSending) {
  fetch(post(kEvent));
  server.answerOnce(kEvent, droppedConnection());
  EXPECT_EQ(fetch(post(kEvent)).calls, "E");
  EXPECT_EQ(server.count(kEvent), 2);
}

TEST_F(TestServer, RefusesConnectionsForAWhile) {
  server.hold(kTERequestType_AdBatch);
  Fetch held(post(kTERequestType_AdBatch));
  held.start();
  server.waitFor(kTERequestType_AdBatch);

  server.refuseConnections();
  EXPECT_EQ(held.outcome().calls, "E");
  EXPECT_EQ(fetch(post(kEvent)).errorCode, kPLNetworkErrorCannotConnect);

  server.acceptConnections();
  EXPECT_EQ(fetch({.url = server.url() + "/pixel?a=%20", .method = "HEAD"}).status, 200);
  EXPECT_THAT(server.fetches(), ElementsAre(Field(&HTTPRequest::target, "/pixel?a=%20")));
}

}  // namespace
}  // namespace test
