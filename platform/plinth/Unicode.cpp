#include "platform/plinth/Unicode.h"

#include <bit>
#include <cstring>

namespace pl::unicode {
namespace {

constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kMalformed = kLastCodePoint + 1;

constexpr int kSurrogateBits = 10;
constexpr char32_t kSurrogateMask = (1U << kSurrogateBits) - 1;

constexpr int kContinuationBits = 6;
constexpr char32_t kContinuationMask = (1U << kContinuationBits) - 1;
constexpr char32_t kContinuationMark = 0x80;

/// For each number of continuation bytes, the least code point that needs them and the mark on their lead byte.
struct Form {
  char32_t least;
  char32_t leadMark;
};
constexpr Form kForms[] = {{0, 0}, {0x80, 0xC0}, {0x800, 0xE0}, {kFirstSupplementary, 0xF0}};

bool isHighSurrogate(char32_t c) {
  return c >= kFirstHighSurrogate && c < kFirstLowSurrogate;
}

bool isLowSurrogate(char32_t c) {
  return c >= kFirstLowSurrogate && c <= kLastSurrogate;
}

bool isScalar(char32_t c) {
  return c < kFirstHighSurrogate || (c > kLastSurrogate && c <= kLastCodePoint);
}

/// Takes one code point of loose UTF-8 off the front of the text, or else at least one byte.
char32_t take(std::string_view& text) {
  const auto lead = static_cast<uint8_t>(text.front());
  text.remove_prefix(1);
  if (lead < kContinuationMark) return lead;

  const size_t continuations = std::countl_one(lead) - 1;
  if (continuations == 0 || continuations >= std::size(kForms)) return kMalformed;

  char32_t c = lead - kForms[continuations].leadMark;
  for (size_t i = 0; i < continuations; ++i) {
    const auto next = static_cast<uint8_t>(text.empty() ? 0 : text.front());
    if ((next & ~kContinuationMask) != kContinuationMark) return kMalformed;
    c = c << kContinuationBits | (next & kContinuationMask);
    text.remove_prefix(1);
  }
  return c >= kForms[continuations].least ? c : kMalformed;
}

void append(std::string& out, char32_t c) {
  size_t continuations = std::size(kForms) - 1;
  while (c < kForms[continuations].least) --continuations;

  out += static_cast<char>(kForms[continuations].leadMark | c >> continuations * kContinuationBits);
  while (continuations-- > 0) {
    out += static_cast<char>(kContinuationMark | (c >> continuations * kContinuationBits & kContinuationMask));
  }
}

}  // namespace

/// Nearly all text is ASCII, so it is checked a word at a time.
bool isASCII(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  uint64_t seen = 0;
  for (uint64_t word = 0; text.size() >= sizeof word; text.remove_prefix(sizeof word)) {
    std::memcpy(&word, text.data(), sizeof word);
    seen |= word;
  }
  for (const char byte : text) seen |= static_cast<uint8_t>(byte);
  return (seen & kHighBits) == 0;
}

std::optional<size_t> measure(std::string_view text) {
  if (isASCII(text)) return text.size();
  size_t length = 0;
  while (!text.empty()) {
    const char32_t c = take(text);
    if (!isScalar(c)) return std::nullopt;
    length += c < kFirstSupplementary ? 1 : 2;
  }
  return length;
}

std::string repair(std::string_view text) {
  std::string repaired;
  while (!text.empty()) {
    const char32_t c = take(text);
    append(repaired, isScalar(c) ? c : kReplacement);
  }
  return repaired;
}

std::string fromUnits(std::span<const uint16_t> units) {
  std::string text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      c = kFirstSupplementary + ((c & kSurrogateMask) << kSurrogateBits | (units[++i] & kSurrogateMask));
    }
    append(text, c);
  }
  return text;
}

void copyUnits(std::string_view text, size_t first, std::span<uint16_t> units) {
  const size_t end = first + units.size();
  size_t position = 0;
  const auto put = [&](char32_t unit) {
    if (position >= first && position < end) units[position - first] = static_cast<uint16_t>(unit);
    ++position;
  };
  while (position < end) {
    const char32_t c = take(text);
    if (c < kFirstSupplementary) {
      put(c);
    } else {
      put(kFirstHighSurrogate | (c - kFirstSupplementary) >> kSurrogateBits);
      put(kFirstLowSurrogate | (c & kSurrogateMask));
    }
  }
}

}  // namespace pl::unicode
