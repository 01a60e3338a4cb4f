#include "platform/signing/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/signing/CryptoUse.h"

namespace pl::signing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

const unsigned char* in(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}
unsigned char* out(std::string& bytes) {
  return reinterpret_cast<unsigned char*>(bytes.data());
}

/// `result`, if `fill` succeeds in filling it.
template <class Result, class Fill>
std::optional<Result> compute(Result result, Fill fill) {
  const CryptoUse use;
  if (!use) return std::nullopt;

  // The thread may be the host's, whose own calls would trip over errors left in its queue.
  ERR_set_mark();
  const bool succeeded = fill(result);
  ERR_pop_to_mark();
  return succeeded ? std::optional(std::move(result)) : std::nullopt;
}

Key loadPrivateKey(const Secret& key) {
  return {EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, key.data(), kKeySize), EVP_PKEY_free};
}

bool derive(const Context& context, Secret& result) {
  size_t size = kKeySize;
  return EVP_PKEY_derive(context.get(), result.data(), &size) == 1;
}

}  // namespace

Secret::~Secret() {
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

std::optional<KeyPair> generateKeyPair() {
  return compute(KeyPair{.publicKey = std::string(kKeySize, 0)}, [](KeyPair& pair) {
    if (RAND_priv_bytes(pair.privateKey.data(), kKeySize) != 1) return false;
    const Key key = loadPrivateKey(pair.privateKey);
    size_t size = kKeySize;
    return key && EVP_PKEY_get_raw_public_key(key.get(), out(pair.publicKey), &size) == 1;
  });
}

std::optional<Secret> agree(const KeyPair& own, std::string_view peerPublicKey) {
  return compute(Secret(), [&](Secret& shared) {
    const Key key = loadPrivateKey(own.privateKey);
    const Key peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, in(peerPublicKey), peerPublicKey.size()),
                   EVP_PKEY_free);
    if (!key || !peer) return false;
    const Context context(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    return context && EVP_PKEY_derive_init(context.get()) == 1 &&
           EVP_PKEY_derive_set_peer(context.get(), peer.get()) == 1 && derive(context, shared);
  });
}

std::optional<Secret> deriveKey(const Secret& secret, std::string_view salt, std::string_view info) {
  return compute(Secret(), [&](Secret& key) {
    const Context context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), EVP_PKEY_CTX_free);
    return context && EVP_PKEY_derive_init(context.get()) == 1 &&
           EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set1_hkdf_key(context.get(), secret.data(), kKeySize) == 1 &&
           EVP_PKEY_CTX_set1_hkdf_salt(context.get(), in(salt), static_cast<int>(salt.size())) == 1 &&
           EVP_PKEY_CTX_add1_hkdf_info(context.get(), in(info), static_cast<int>(info.size())) == 1 &&
           derive(context, key);
  });
}

std::optional<std::string> authenticate(const Secret& key, std::string_view message) {
  return compute(std::string(kKeySize, 0), [&](std::string& code) {
    return HMAC(EVP_sha256(), key.data(), kKeySize, in(message), message.size(), out(code), nullptr) != nullptr;
  });
}

std::optional<std::string> randomBytes(size_t count) {
  return compute(std::string(count, 0),
                 [&](std::string& bytes) { return RAND_bytes(out(bytes), static_cast<int>(count)) == 1; });
}

bool secretlyEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace pl::signing
