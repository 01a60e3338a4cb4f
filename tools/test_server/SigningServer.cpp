#include "tools/test_server/SigningServer.h"

namespace test {

using namespace pl::signing;

SigningServer::SigningServer(std::string_view key) {
  if (key.empty()) {
    replaceKey();
  } else {
    key_.publicKey = key.substr(kKeySize);
    key.copy(reinterpret_cast<char*>(key_.privateKey.data()), kKeySize);
  }
}

std::string SigningServer::key() const {
  const std::lock_guard lock(mutex_);
  return std::string(key_.privateKey.view()) + key_.publicKey;
}

std::string SigningServer::certificate() const {
  const std::lock_guard lock(mutex_);
  return encodePublicKey(key_.publicKey);
}

void SigningServer::replaceKey() {
  const std::lock_guard lock(mutex_);
  key_ = generateKeyPair().value();
}

std::optional<std::string> SigningServer::answer(std::string_view offer) {
  const auto clientPublicKey = decodePublicKey(offer);
  const auto identifier = randomBytes(kSessionIdentifierSize);
  if (!clientPublicKey || !identifier) return std::nullopt;

  const std::lock_guard lock(mutex_);
  const auto keys = SessionKeys::derive(Side::Server, key_, *clientPublicKey, *identifier);
  if (!keys) return std::nullopt;
  sessions_.emplace(*identifier, *keys);
  return keys->answer();
}

bool SigningServer::verifyRequest(std::string_view signature, std::string_view body) const {
  const SessionKeys* session = findSession(signature);
  return session && session->verify(Side::Client, signature, body);
}

std::optional<std::string> SigningServer::signResponse(std::string_view requestSignature, std::string_view body) const {
  const SessionKeys* session = findSession(requestSignature);
  return session ? session->sign(Side::Server, body) : std::nullopt;
}

// Sessions are never changed or removed, so the result is safe to use without the lock.
const SessionKeys* SigningServer::findSession(std::string_view signature) const {
  const std::lock_guard lock(mutex_);
  const auto found = sessions_.find(sessionIdentifier(signature));
  return found == sessions_.end() ? nullptr : &found->second;
}

}  // namespace test
