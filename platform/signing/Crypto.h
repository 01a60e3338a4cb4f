// The cryptography of the signing exchange, over libcrypto. Bytes are passed as strings, and a function gives
// nothing when it fails.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pl::signing {

/// The size of every key, and of an HMAC.
constexpr size_t kKeySize = 32;

/// A key that wipes itself.
class Secret {
 public:
  Secret() = default;
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;
  ~Secret();

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

 private:
  std::array<unsigned char, kKeySize> bytes_{};
};

/// An X25519 key.
struct KeyPair {
  Secret privateKey;
  std::string publicKey;
};

std::optional<KeyPair> generateKeyPair();

/// The X25519 shared secret. Nothing for a peer's key of small order, which would make it predictable.
std::optional<Secret> agree(const KeyPair& own, std::string_view peerPublicKey);

/// HKDF with SHA-256.
std::optional<Secret> deriveKey(const Secret& secret, std::string_view salt, std::string_view info);

/// HMAC with SHA-256.
std::optional<std::string> authenticate(const Secret& key, std::string_view message);

std::optional<std::string> randomBytes(size_t count);

/// Equality, in a time that does not tell where the two differ.
bool secretlyEqual(std::string_view a, std::string_view b);

}  // namespace pl::signing
