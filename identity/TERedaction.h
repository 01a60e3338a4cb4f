#pragma once

#include "foundation/TEDescriptions.h"

/// A copy of stored records or response headers that is fit for a log line. All data, and all text under a key
/// that names a token, is replaced.
TEValue TECopyWithoutTokens(PLTypeRef value);

/// The description of that copy as an argument of TELog, which builds it only when the host listens.
inline auto TEDescribedWithoutTokens(PLTypeRef value) {
  return [value] { return TEPLCopyDescription(TECopyWithoutTokens(value)); };
}
