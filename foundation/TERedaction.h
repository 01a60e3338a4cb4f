#pragma once

#include "foundation/TEPLRetainedPointer.h"

/// A copy of a value that is fit for the log: whatever may be a token is replaced by its length, at any depth.
/// That is all data, and each string whose key has "token" in it or is the header that carries the velm token.
/// `key` is the one under which `value` itself is kept, if any.
TEValue TEPLCreateRedactedCopy(PLTypeRef value, PLTypeRef key = nullptr);

/// TEPLCreateRedactedCopy as an argument of TELog, which builds it only when the host listens.
inline auto TERedacted(PLTypeRef value) {
  return [value] { return TEPLCreateRedactedCopy(value); };
}
