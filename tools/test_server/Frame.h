#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace test {

/// A body on the wire: the request type and the message's length as big-endian 32-bit words, then the message.
/// It is written apart from the library's framing, so that each checks the other.
struct Frame {
  uint32_t type = 0;
  std::string_view message;

  /// Nothing unless the body is exactly one frame.
  static std::optional<Frame> parse(std::string_view body);

  std::string bytes() const;
};

}  // namespace test
