#include "services/network/TEBackoffRecordManager.h"
#include "services/network/TERequestSigningService.h"
#include "services/storage/TEPersistenceManager.h"
#include "tests/services/RequestFixture.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::Not;

constexpr TEProtocolRequestType kCertificate = kTERequestType_SorvanSignVekSetupCertificate;
constexpr TEProtocolRequestType kSetup = kTERequestType_SorvanSignVekSetup;
constexpr TEProtocolRequestType kHeartbeat = kTERequestType_HeartbeatToken;

class RequestSigning : public RequestFixture {
 protected:
  static void openStore() {
    const TEURL directory = TEAdopt(PLURLCreateWithFileSystemPath(string(sandbox().string())));
    TEPersistenceManager::sharedInstance().postLoad(directory, 1 << 20);
  }

  /// How the server finds a request of a signed type that is sent now.
  Signature nextSignature() {
    exchange(kHeartbeat);
    return server.requests(kHeartbeat).back().signature;
  }

  /// The first request goes unsigned, and starts the negotiation.
  void negotiate() {
    openStore();
    EXPECT_EQ(nextSignature(), Signature::Missing);
  }

  std::vector<std::string> signingLog() const { return log.lines("TevraRequestSigningLogging"); }
};

TEST_F(RequestSigning, StartsFromAFreshCertificateAndLaterFromTheStoredOne) {
  launch([&] {
    negotiate();
    EXPECT_EQ(nextSignature(), Signature::Valid);
    EXPECT_EQ(server.count(kCertificate), 1);
    EXPECT_THAT(log.lines(), HasLine("Received signed response to TEHeartbeatTokenRequest"));
  });
  launch([&] {
    negotiate();
    EXPECT_EQ(nextSignature(), Signature::Valid);
    EXPECT_EQ(server.count(kCertificate), 0);
    EXPECT_EQ(server.count(kSetup), 1);
  });
}

TEST_F(RequestSigning, ReplacesAStoredCertificateThatHasGoneStale) {
  launch([&] { negotiate(); });
  launch([&] {
    server.replaceSigningKey();
    negotiate();
    EXPECT_EQ(nextSignature(), Signature::Valid);
    EXPECT_EQ(server.count(kCertificate), 1);
    EXPECT_EQ(server.count(kSetup), 2);
  });
}

TEST_F(RequestSigning, IgnoresAStoredCertificateThatIsNoData) {
  TEPersistenceManager::sharedInstance().setValue(PLSTR("SorvanCertificate"), PLSTR("text"));
  negotiate();
  EXPECT_EQ(nextSignature(), Signature::Valid);
  EXPECT_THAT(log.assertions(), ElementsAre("Cached certificate is not a PLDataRef and will not be used."));
}

TEST_F(RequestSigning, SignsSixTypesOfRequest) {
  negotiate();
  // A restored request is not validated, so an empty message serves for every type.
  const TEMutableDictionary event = TEPLDictionaryCreateMutableCopy(make(kHeartbeat)->copySerializedEvent());
  std::vector<int> signedTypes;
  for (int number = 1; number <= 22; ++number) {
    const auto type = static_cast<TEProtocolRequestType>(number);
    event.set(PLSTR("requestType"), type);
    event.set(PLSTR("extendedServerURL"), server.url() + text(TEProtocolGetURLSuffixForRequestType(type)));
    exchange(TERestoreServerRequest(event, owner.get(), &RequestOwner::requestDidFinish));
    if (server.requests(type).back().signature == Signature::Valid) signedTypes.push_back(number);
  }
  EXPECT_THAT(signedTypes, ElementsAre(1, 2, 3, 10, 15, 19));
}

TEST_F(RequestSigning, RefusesAnAnswerWithAWrongSignatureAndKeepsItsTokenOutOfTheLog) {
  negotiate();
  server.answer(kHeartbeat, badSignature(response(R"({"heartbeatToken": "zzzzzzzzzzzzzzzz"})")));
  const auto request = exchange(kHeartbeat);

  EXPECT_THAT(request->error(), IsError("TEErrorDomain", -1005));
  EXPECT_FALSE(request->responseDictionary());
  EXPECT_EQ(TEServerBackoffRemainingTime(nullptr), 30);
  EXPECT_THAT(signingLog(), HasLine("Base64-encoded body: <26 bytes>"));
  for (const char* encoding : {"zzzzzz", "7a7a7a", "enp6enp6"}) EXPECT_THAT(log.lines(), Not(HasLine(encoding)));

  EXPECT_FALSE(TERequestSigningVerifySignature(PLSTR("not base64!"), bytes("body")));
  EXPECT_FALSE(TERequestSigningVerifySignature(nullptr, bytes("body")));
}

TEST_F(RequestSigning, AcceptsAnAnswerWithoutASignatureOrABody) {
  negotiate();
  for (const Answer& answer : {noSignature(), badSignature(rawBody(""))}) {
    server.answerOnce(kHeartbeat, answer);
    EXPECT_TRUE(exchange(kHeartbeat)->responseDictionary());
  }
  EXPECT_THAT(log.lines(), HasLine("Server provided a signature but no response body for TEHeartbeatTokenRequest"));
}

TEST_F(RequestSigning, TriesAgainThreeMinutesAfterEachFailedNegotiationBegan) {
  const struct {
    TEProtocolRequestType type;
    Answer answer;
    const char* line;
  } failures[] = {
      {kCertificate, status(500), "Failed to retrieve certificate"},
      {kCertificate, response(R"({"certificate": "junk"})"), "using a fresh certificate failed with error -3"},
      {kSetup, status(500), "Failed to retrieve Sorvan negotiation response"},
      {kSetup, response("{}"), "Server returned an empty negotiation response"},
  };
  openStore();
  size_t negotiations = 0;
  for (const auto& [type, answer, line] : failures) {
    SCOPED_TRACE(line);
    server.answerOnce(type, answer);
    EXPECT_EQ(nextSignature(), Signature::Missing);
    EXPECT_THAT(signingLog().back(), testing::HasSubstr(line));

    clock.advance(179s);
    EXPECT_EQ(nextSignature(), Signature::Missing);
    EXPECT_EQ(server.count(kCertificate), ++negotiations);
    clock.advance(1s);
  }
  EXPECT_EQ(nextSignature(), Signature::Missing);
  EXPECT_EQ(nextSignature(), Signature::Valid);
}

TEST_F(RequestSigning, GivesUpForGoodOnAServerWithoutACertificate) {
  server.answerOnce(kCertificate, response("{}"));
  negotiate();
  clock.advance(24h);
  EXPECT_EQ(nextSignature(), Signature::Missing);
  EXPECT_EQ(server.count(kCertificate), 1);
  EXPECT_TRUE(TERequestSigningVerifySignature(PLSTR("anything"), bytes("body")));
}

}  // namespace
}  // namespace test
