#pragma once

#include <optional>

#include "foundation/TEValues.h"

/// What the store says about an account, in its answer to "kerrow-get".
struct TESegmentDataResponse {
  static constexpr int32_t kOptedIn = 0;
  static constexpr int32_t kWeakTokenExpired = 1601;
  static constexpr int32_t kOptedOut = 1602;

  /// Logs why and gives nothing when the body is null or no such answer.
  static std::optional<TESegmentDataResponse> parse(PLDataRef body);

  int32_t status = 0;
  double optOutTimestamp = 0;  ///< In Unix time.
  TEString payload;            ///< JSON text, or null.
  bool accountIsU13 = false;
};
