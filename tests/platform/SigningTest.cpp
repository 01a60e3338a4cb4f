#include <gtest/gtest.h>

#include "tests/support/Signer.h"

namespace test {
namespace {

std::string fromHex(const std::string& digits) {
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string withBitFlipped(std::string bytes, size_t index) {
  bytes.at(index) ^= 1;
  return bytes;
}

class Signing : public testing::Test {
 protected:
  SigningServer server;
  Signer client;
};

TEST_F(Signing, EachSideVerifiesWhatTheOtherSigns) {
  const auto offer = client.exchange(server.certificate());
  ASSERT_EQ(offer.status, kPavaneVekStatusContinue);
  const auto last = client.exchange(server.answer(offer.output).value());
  ASSERT_EQ(last.status, kPavaneVekStatusDone);
  EXPECT_EQ(last.error, 0);
  EXPECT_EQ(last.output, "");

  for (const std::string_view body : {std::string_view("body"), std::string_view()}) {
    const std::string signature = client.sign(body).output;
    EXPECT_TRUE(server.verifyRequest(signature, body));
    EXPECT_EQ(client.verify(server.signResponse(signature, body).value(), body), 0);
  }
}

TEST_F(Signing, ASignatureFitsOneBodyOneDirectionAndOneSession) {
  Signer other;
  client.negotiate(server, server.certificate());
  other.negotiate(server, server.certificate());
  const std::string request = client.sign("body").output;
  const std::string response = server.signResponse(request, "body").value();

  EXPECT_FALSE(server.verifyRequest(request, "bodz"));
  EXPECT_FALSE(server.verifyRequest(response, "body"));
  EXPECT_FALSE(server.verifyRequest("", "body"));
  EXPECT_EQ(client.verify(response, "bodz"), kPavaneVekErrorMismatch);
  EXPECT_EQ(client.verify(request, "body"), kPavaneVekErrorMismatch);
  EXPECT_EQ(other.verify(response, "body"), kPavaneVekErrorMismatch);
  for (size_t i = 0; i < response.size(); ++i) {
    EXPECT_FALSE(server.verifyRequest(withBitFlipped(request, i), "body")) << i;
    EXPECT_EQ(client.verify(withBitFlipped(response, i), "body"), kPavaneVekErrorMismatch) << i;
    EXPECT_EQ(client.verify(response.substr(0, i), "body"), kPavaneVekErrorMalformed) << i;
  }
}

TEST_F(Signing, AStaleCertificateFailsTheExchangeAndAFreshOneWorks) {
  const std::string stale = server.certificate();
  server.replaceKey();

  const auto result = client.negotiate(server, stale);
  EXPECT_EQ(result.status, kPavaneVekStatusFailed);
  EXPECT_EQ(result.error, kPavaneVekErrorMismatch);
  EXPECT_EQ(client.sign("body").error, kPavaneVekErrorWrongState);
  EXPECT_EQ(client.exchange(server.certificate()).error, kPavaneVekErrorWrongState);

  EXPECT_EQ(Signer().negotiate(server, server.certificate()).status, kPavaneVekStatusDone);
}

TEST_F(Signing, RefusesDamagedCertificatesOffersAndAnswers) {
  const std::string good = server.certificate();
  for (const std::string& key : {std::string(), good.substr(1), good + "x", withBitFlipped(good, 0)}) {
    EXPECT_EQ(Signer().exchange(key).error, kPavaneVekErrorMalformed);
    EXPECT_EQ(server.answer(key), std::nullopt);
  }
  const std::string keyOfSmallOrder = "\x01" + std::string(32, 0);
  EXPECT_EQ(server.answer(keyOfSmallOrder), std::nullopt);

  const std::string answerToAnother = server.answer(Signer().exchange(good).output).value();
  for (const std::string& answer : {std::string(), answerToAnother.substr(1), answerToAnother}) {
    Signer signer;
    signer.exchange(good);
    EXPECT_EQ(signer.exchange(answer).status, kPavaneVekStatusFailed);
  }
}

TEST_F(Signing, FailsWithoutASession) {
  const uint8_t byte = 0;
  uint8_t* output = nullptr;
  PLIndex length = 0;
  PavaneVekStatus status = kPavaneVekStatusDone;
  EXPECT_EQ(PavaneVekExchange(nullptr, &byte, 1, &output, &length, &status), kPavaneVekErrorBadArgument);
  EXPECT_EQ(status, kPavaneVekStatusFailed);
  EXPECT_EQ(PavaneVekSign(nullptr, &byte, 1, &output, &length), kPavaneVekErrorBadArgument);
  EXPECT_EQ(PavaneVekVerify(nullptr, &byte, 1, &byte, 1), kPavaneVekErrorBadArgument);
}

// Both halves share their code, so only figures worked out apart from it, from docs/formats.md, show that it is
// what other servers expect.
TEST_F(Signing, ComputesWhatTheDocumentedFormatSays) {
  using namespace pl::signing;
  KeyPair serverKey{.publicKey = fromHex("0cd33b7ae5d4f23a1e820949c543157d3d24408b196ff9ce29a9ce715c6d2139")};
  std::fill_n(serverKey.privateKey.data(), kKeySize, 's');
  const std::string clientKey = fromHex("815fb6314405e007d04ed215c223d5cd4b799d07bb7189ad10dbf324ea534271");
  const std::string id(kSessionIdentifierSize, 'i');

  const SessionKeys keys = SessionKeys::derive(Side::Server, serverKey, clientKey, id).value();

  EXPECT_EQ(keys.answer(), id + fromHex("db6428bef687340d721e7dcabe12e2c9818f542301465fc3cfbc881b315ada4d"));
  EXPECT_EQ(keys.sign(Side::Client, "body"),
            id + fromHex("fdff4e2fab8281ef83b78875d6b93f1e565da6d6691d99c997f702efe97ef5fa"));
  EXPECT_EQ(keys.sign(Side::Server, "body"),
            id + fromHex("d471c5e9a45ae179ebc8e0c892a733ad8e413443fd598087041cd8922b3e2697"));
}

}  // namespace
}  // namespace test
