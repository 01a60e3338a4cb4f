#pragma once

#include <TevraPlatform/PavaneVek.h>

#include <string>
#include <string_view>

#include "tools/test_server/SigningServer.h"

namespace test {

/// A session of the signing primitive, with strings for its buffers.
class Signer {
 public:
  struct Result {
    int32_t error = 0;
    PavaneVekStatus status = kPavaneVekStatusFailed;
    std::string output;
  };

  Signer() { PavaneVekInit(&session_); }
  ~Signer() { PavaneVekTearDown(session_); }
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  Result exchange(std::string_view input) {
    Result result;
    result.error = PavaneVekExchange(session_, bytes(input), std::ssize(input), &buffer_, &length_, &result.status);
    result.output = takeBuffer();
    return result;
  }

  /// The last step of a whole exchange that begins with this certificate.
  Result negotiate(SigningServer& server, std::string_view certificate) {
    return exchange(server.answer(exchange(certificate).output).value_or(""));
  }

  Result sign(std::string_view body) {
    const int32_t error = PavaneVekSign(session_, bytes(body), std::ssize(body), &buffer_, &length_);
    return {.error = error, .output = takeBuffer()};
  }

  int32_t verify(std::string_view signature, std::string_view body) {
    return PavaneVekVerify(session_, bytes(signature), std::ssize(signature), bytes(body), std::ssize(body));
  }

 private:
  static const uint8_t* bytes(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

  std::string takeBuffer() {
    std::string text(buffer_, buffer_ + length_);
    PavaneVekFreeBuffer(buffer_);
    return text;
  }

  PavaneVekSessionRef session_ = nullptr;
  uint8_t* buffer_ = nullptr;
  PLIndex length_ = 0;
};

}  // namespace test
