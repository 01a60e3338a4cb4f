#include "services/network/TERequestSigningServiceSorvanDetails.h"

#include "foundation/TELog.h"

namespace {

/// Receives bytes that the primitive allocates.
struct OutputBuffer {
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { PavaneVekFreeBuffer(bytes); }

  TEData copy() const { return TEAdopt(PLDataCreate(bytes, length)); }

  uint8_t* bytes = nullptr;
  PLIndex length = 0;
};

}  // namespace

TERequestSigningServiceSorvanDetails::TERequestSigningServiceSorvanDetails() {
  const int32_t status = PavaneVekInit(&session_);
  TELog(TELogCategory::RequestSigning, "PavaneVekInit returned %d", status);
}

auto TERequestSigningServiceSorvanDetails::exchange(PLDataRef input) -> Step {
  OutputBuffer output;
  PavaneVekStatus status = kPavaneVekStatusFailed;
  const int32_t errorCode = PavaneVekExchange(session_, PLDataGetBytePtr(input), PLDataGetLength(input), &output.bytes,
                                              &output.length, &status);
  return {status, errorCode, output.copy()};
}

auto TERequestSigningServiceSorvanDetails::sign(PLDataRef body) -> Signature {
  OutputBuffer signature;
  const int32_t errorCode =
      PavaneVekSign(session_, PLDataGetBytePtr(body), PLDataGetLength(body), &signature.bytes, &signature.length);
  return {errorCode, signature.copy()};
}

int32_t TERequestSigningServiceSorvanDetails::verify(PLDataRef signature, PLDataRef body) {
  return PavaneVekVerify(session_, PLDataGetBytePtr(signature), PLDataGetLength(signature), PLDataGetBytePtr(body),
                         PLDataGetLength(body));
}
