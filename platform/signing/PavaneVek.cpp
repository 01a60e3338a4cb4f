#include <TevraPlatform/PavaneVek.h>

#include <algorithm>
#include <new>
#include <utility>

#include "platform/signing/SessionKeys.h"

using namespace pl::signing;

namespace {

constexpr int32_t kSuccess = 0;

std::optional<std::string_view> view(const uint8_t* bytes, PLIndex length) {
  if (length < 0 || (!bytes && length > 0)) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

/// Runs `work` for a C function, which may not throw.
template <class Work>
int32_t orUnavailable(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kPavaneVekErrorUnavailable;
  }
}

/// A pair of out-parameters for a buffer, which is NULL until it is set.
class Output {
 public:
  Output(uint8_t** buffer, PLIndex* length) : buffer_(buffer), length_(length) {
    if (buffer_) *buffer_ = nullptr;
    if (length_) *length_ = 0;
  }

  explicit operator bool() const { return buffer_ && length_; }

  void set(std::string_view bytes) const {
    *buffer_ = new uint8_t[bytes.size()];
    std::ranges::copy(bytes, *buffer_);
    *length_ = static_cast<PLIndex>(bytes.size());
  }

 private:
  uint8_t** buffer_;
  PLIndex* length_;
};

}  // namespace

/// The client's half of the signing exchange.
struct PavaneVekSession {
 public:
  /// Null until the exchange is done.
  const SessionKeys* keys() const { return keys_ ? &*keys_ : nullptr; }

  int32_t exchange(std::string_view input, const Output& output) {
    if (!std::exchange(hasBegun_, true)) return makeOffer(input, output);
    const auto offer = std::exchange(offer_, std::nullopt);
    return offer ? acceptAnswer(*offer, input) : kPavaneVekErrorWrongState;
  }

 private:
  struct Offer {
    KeyPair own;
    std::string serverPublicKey;
  };

  int32_t makeOffer(std::string_view certificate, const Output& output) {
    const auto serverPublicKey = decodePublicKey(certificate);
    if (!serverPublicKey) return kPavaneVekErrorMalformed;
    const auto own = generateKeyPair();
    if (!own) return kPavaneVekErrorUnavailable;

    offer_ = Offer{*own, std::string(*serverPublicKey)};
    output.set(encodePublicKey(own->publicKey));
    return kSuccess;
  }

  int32_t acceptAnswer(const Offer& offer, std::string_view answer) {
    if (answer.size() != kProofMessageSize) return kPavaneVekErrorMalformed;
    auto keys = SessionKeys::derive(Side::Client, offer.own, offer.serverPublicKey, sessionIdentifier(answer));
    if (!keys || !secretlyEqual(keys->answer(), answer)) return kPavaneVekErrorMismatch;

    keys_ = std::move(keys);
    return kSuccess;
  }

  bool hasBegun_ = false;
  std::optional<Offer> offer_;
  std::optional<SessionKeys> keys_;
};

int32_t PavaneVekInit(PavaneVekSessionRef* session) {
  if (!session) return kPavaneVekErrorBadArgument;
  *session = new (std::nothrow) PavaneVekSession;
  return *session ? kSuccess : kPavaneVekErrorUnavailable;
}

int32_t PavaneVekExchange(PavaneVekSessionRef session, const uint8_t* input, PLIndex inputLength, uint8_t** output,
                          PLIndex* outputLength, PavaneVekStatus* status) {
  if (status) *status = kPavaneVekStatusFailed;
  const Output result(output, outputLength);
  const auto message = view(input, inputLength);
  if (!session || !message || !result || !status) return kPavaneVekErrorBadArgument;

  const int32_t error = orUnavailable([&] { return session->exchange(*message, result); });
  if (error == kSuccess) *status = session->keys() ? kPavaneVekStatusDone : kPavaneVekStatusContinue;
  return error;
}

int32_t PavaneVekSign(PavaneVekSessionRef session, const uint8_t* body, PLIndex bodyLength, uint8_t** signature,
                      PLIndex* signatureLength) {
  const Output result(signature, signatureLength);
  const auto message = view(body, bodyLength);
  if (!session || !message || !result) return kPavaneVekErrorBadArgument;
  if (!session->keys()) return kPavaneVekErrorWrongState;

  return orUnavailable([&] {
    const auto proof = session->keys()->sign(Side::Client, *message);
    if (proof) result.set(*proof);
    return proof ? kSuccess : kPavaneVekErrorUnavailable;
  });
}

int32_t PavaneVekVerify(PavaneVekSessionRef session, const uint8_t* signature, PLIndex signatureLength,
                        const uint8_t* body, PLIndex bodyLength) {
  const auto proof = view(signature, signatureLength);
  const auto message = view(body, bodyLength);
  if (!session || !proof || !message) return kPavaneVekErrorBadArgument;
  if (!session->keys()) return kPavaneVekErrorWrongState;
  if (proof->size() != kProofMessageSize) return kPavaneVekErrorMalformed;

  return orUnavailable(
      [&] { return session->keys()->verify(Side::Server, *proof, *message) ? kSuccess : kPavaneVekErrorMismatch; });
}

void PavaneVekFreeBuffer(uint8_t* buffer) {
  delete[] buffer;
}

void PavaneVekTearDown(PavaneVekSessionRef session) {
  delete session;
}
