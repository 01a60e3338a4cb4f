#include <TevraPlatform/PLData.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/plinth/Support.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr uint8_t kNotADigit = 0xFF;

constexpr auto kDigitValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotADigit);
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[kAlphabet[i]] = i;
  values[kPadding] = 0;
  return values;
}();

std::string encode(std::string_view bytes) {
  std::string text((bytes.size() + 2) / 3 * 4, kPadding);
  for (size_t in = 0, out = 0; in < bytes.size(); in += 3, out += 4) {
    const size_t count = std::min<size_t>(3, bytes.size() - in);
    uint32_t group = 0;
    for (size_t i = 0; i < count; ++i) group |= static_cast<uint8_t>(bytes[in + i]) << (16 - 8 * i);
    for (size_t i = 0; i <= count; ++i) text[out + i] = kAlphabet[group >> (18 - 6 * i) & 0x3F];
  }
  return text;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;

  std::string bytes(text.size() / 4 * 3, '\0');
  for (size_t in = 0, out = 0; in < text.size(); in += 4, out += 3) {
    uint32_t group = 0;
    for (const char digit : text.substr(in, 4)) {
      const uint8_t value = kDigitValues[static_cast<uint8_t>(digit)];
      if (value == kNotADigit) return std::nullopt;
      group = group << 6 | value;
    }
    for (size_t i = 0; i < 3; ++i) bytes[out + i] = static_cast<char>(group >> (16 - 8 * i));
  }
  if (!text.empty()) bytes.resize(bytes.size() - std::count(text.end() - 2, text.end(), kPadding));
  return bytes;
}

}  // namespace

PLStringRef PLDataCreateBase64String(PLDataRef data) {
  if (PLGetTypeID(data) != PLDataGetTypeID()) return nullptr;
  return pl::unlessOutOfMemory([&] { return pl::makeString(encode(pl::bytes(data))).detach(); });
}

PLDataRef PLDataCreateWithBase64String(PLStringRef string) {
  if (!PLStringGetCString(string, nullptr)) return nullptr;
  const auto bytes = pl::unlessOutOfMemory([&] { return decode(pl::text(string)); });
  return bytes ? pl::makeData(*bytes).detach() : nullptr;
}
