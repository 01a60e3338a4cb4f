// What both ends of the signing exchange compute alike. docs/formats.md has the layouts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/signing/Crypto.h"

namespace pl::signing {

constexpr size_t kSessionIdentifierSize = 16;

/// The size of the server's answer and of a signature: a session identifier, then a proof.
constexpr size_t kProofMessageSize = kSessionIdentifierSize + kKeySize;

/// A public key as it travels, in the server's certificate and in the client's offer.
std::string encodePublicKey(std::string_view publicKey);
std::optional<std::string_view> decodePublicKey(std::string_view message);

/// The session that an answer or a signature names.
inline std::string_view sessionIdentifier(std::string_view message) {
  return message.substr(0, kSessionIdentifierSize);
}

enum class Side { Client, Server };

/// The keys of one session. Each side signs with a key of its own, so that a request cannot pass for a response.
class SessionKeys {
 public:
  /// The keys as `side` arrives at them, holding the key pair `own`.
  static std::optional<SessionKeys> derive(Side side, const KeyPair& own, std::string_view peerPublicKey,
                                           std::string_view identifier);

  /// The server's answer to the offer, which shows that it holds the certificate's key.
  const std::string& answer() const { return answer_; }

  std::optional<std::string> sign(Side signer, std::string_view body) const;
  bool verify(Side signer, std::string_view signature, std::string_view body) const;

 private:
  SessionKeys(std::string answer, const Secret& requestKey, const Secret& responseKey)
      : answer_(std::move(answer)), requestKey_(requestKey), responseKey_(responseKey) {}

  std::string answer_;
  Secret requestKey_;
  Secret responseKey_;
};

}  // namespace pl::signing
