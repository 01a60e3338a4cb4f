// What the platform's own C++ needs at every turn, written over the public functions.
#pragma once

#include <TevraPlatform/PLData.h>
#include <TevraPlatform/PLError.h>
#include <TevraPlatform/PLString.h>

#include <string_view>

#include "platform/plinth/Object.h"

namespace pl {

/// The string's UTF-8, borrowed; empty when it has none.
inline std::string_view text(PLStringRef string) {
  PLIndex length = 0;
  const char* bytes = PLStringGetCString(string, &length);
  return bytes ? std::string_view(bytes, static_cast<size_t>(length)) : std::string_view();
}

inline std::string_view bytes(PLDataRef data) {
  return {reinterpret_cast<const char*>(PLDataGetBytePtr(data)), static_cast<size_t>(PLDataGetLength(data))};
}

/// Null when the text is not valid UTF-8.
inline Ref<PLStringRef> makeString(std::string_view text) {
  return adopt(PLStringCreateWithBytes(text.data(), static_cast<PLIndex>(text.size())));
}

inline Ref<PLDataRef> makeData(std::string_view bytes) {
  return adopt(PLDataCreate(bytes.data(), static_cast<PLIndex>(bytes.size())));
}

Ref<PLErrorRef> makeError(PLStringRef domain, PLIndex code, std::string_view description);

/// Stores a new error in a C function's out-parameter, unless the caller passed none.
inline void report(PLErrorRef* out, PLStringRef domain, PLIndex code, std::string_view description) {
  if (out) *out = makeError(domain, code, description).detach();
}

}  // namespace pl
