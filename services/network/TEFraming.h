// The frames that the bodies of requests and responses are made of; see docs/formats.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TEFrame {
  uint32_t requestType;
  std::string_view message;
};

namespace framing_detail {

inline constexpr size_t kWordSize = 4;
inline constexpr size_t kHeaderSize = 2 * kWordSize;

inline void appendWord(std::string& bytes, uint32_t word) {
  for (const int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<char>(word >> shift));
}

inline uint32_t wordAt(std::string_view bytes, size_t offset) {
  uint32_t word = 0;
  for (const char byte : bytes.substr(offset, kWordSize)) word = word << 8 | static_cast<uint8_t>(byte);
  return word;
}

}  // namespace framing_detail

inline std::string TEEncodeFrame(const TEFrame& frame) {
  std::string bytes;
  bytes.reserve(framing_detail::kHeaderSize + frame.message.size());
  framing_detail::appendWord(bytes, frame.requestType);
  framing_detail::appendWord(bytes, static_cast<uint32_t>(frame.message.size()));
  bytes.append(frame.message);
  return bytes;
}

/// Takes the first frame off `body`, into whose bytes its message points. Nothing, and `body` is left alone, when
/// the header is cut short or gives a length that is negative or reaches past the end.
inline std::optional<TEFrame> TESplitFrame(std::string_view& body) {
  using namespace framing_detail;
  if (body.size() < kHeaderSize) return std::nullopt;
  const uint32_t length = wordAt(body, kWordSize);
  if (length > INT32_MAX || length > body.size() - kHeaderSize) return std::nullopt;

  const TEFrame frame{wordAt(body, 0), body.substr(kHeaderSize, length)};
  body.remove_prefix(kHeaderSize + length);
  return frame;
}
