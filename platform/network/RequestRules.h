#pragma once

#include <cstddef>

#include "platform/network/HTTPMessage.h"

namespace pl {

/// The limit for the body of a request, and of a response.
constexpr size_t kMaxBodySize = size_t{64} << 20;

/// Why the request must not be sent; null when it may be.
Ref<PLErrorRef> checkRequest(const Message& request);

}  // namespace pl
