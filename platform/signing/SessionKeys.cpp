#include "platform/signing/SessionKeys.h"

namespace pl::signing {
namespace {

constexpr char kVersion = 1;

}  // namespace

std::string encodePublicKey(std::string_view publicKey) {
  return kVersion + std::string(publicKey);
}

std::optional<std::string_view> decodePublicKey(std::string_view message) {
  if (message.size() != sizeof kVersion + kKeySize || message.front() != kVersion) return std::nullopt;
  return message.substr(sizeof kVersion);
}

std::optional<SessionKeys> SessionKeys::derive(Side side, const KeyPair& own, std::string_view peerPublicKey,
                                               std::string_view identifier) {
  const auto shared = agree(own, peerPublicKey);
  if (!shared) return std::nullopt;

  const std::string peer(peerPublicKey);
  const std::string publicKeys = side == Side::Server ? own.publicKey + peer : peer + own.publicKey;
  const auto confirmation = deriveKey(*shared, identifier, "tevra signing 1 confirmation" + publicKeys);
  const auto requestKey = deriveKey(*shared, identifier, "tevra signing 1 request" + publicKeys);
  const auto responseKey = deriveKey(*shared, identifier, "tevra signing 1 response" + publicKeys);
  if (!confirmation || !requestKey || !responseKey) return std::nullopt;

  return SessionKeys(std::string(identifier).append(confirmation->view()), *requestKey, *responseKey);
}

std::optional<std::string> SessionKeys::sign(Side signer, std::string_view body) const {
  const auto code = authenticate(signer == Side::Client ? requestKey_ : responseKey_, body);
  if (!code) return std::nullopt;
  return std::string(sessionIdentifier(answer_)) + *code;
}

bool SessionKeys::verify(Side signer, std::string_view signature, std::string_view body) const {
  const auto expected = sign(signer, body);
  return expected && secretlyEqual(*expected, signature);
}

}  // namespace pl::signing
