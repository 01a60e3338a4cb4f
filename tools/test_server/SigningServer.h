#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/signing/SessionKeys.h"

namespace test {

/// The server's half of the signing exchange in docs/formats.md.
/// Everything it takes and gives is raw bytes, not base64. Any thread.
class SigningServer {
 public:
  /// Takes over another's `key()`, or makes a new key.
  explicit SigningServer(std::string_view key = {});

  /// The private key, then the public one.
  std::string key() const;

  std::string certificate() const;

  /// Makes the certificates given out so far stale. Open sessions go on.
  void replaceKey();

  /// Opens a session, and gives the buffer that answers the client's; nothing when that is malformed.
  /// An offer made for a stale certificate is answered too: it is the client that notices.
  std::optional<std::string> answer(std::string_view offer);

  bool verifyRequest(std::string_view signature, std::string_view body) const;

  /// Signs in the session that the request's signature names; nothing when there is no such session.
  std::optional<std::string> signResponse(std::string_view requestSignature, std::string_view body) const;

 private:
  const pl::signing::SessionKeys* findSession(std::string_view signature) const;

  mutable std::mutex mutex_;
  pl::signing::KeyPair key_;
  std::map<std::string, pl::signing::SessionKeys, std::less<>> sessions_;
};

}  // namespace test
