#include "foundation/TEValues.h"

#include <charconv>

namespace {

template <class T>
std::optional<T> numberAs(PLNumberType type, PLTypeRef value) {
  const auto number = TECast<PLNumberRef>(value);
  if (!number) return std::nullopt;
  T result{};
  PLNumberGetValue(number, type, &result);
  return result;
}

TEString stringFromUTF8(std::string_view text) {
  return TEAdopt(PLStringCreateWithBytes(text.data(), std::ssize(text)));
}

}  // namespace

std::optional<std::string> TEPLStringToStdString(PLStringRef string) {
  PLIndex length = 0;
  const char* text = PLStringGetCString(string, &length);
  if (!text) return std::nullopt;
  return std::string(text, length);
}

std::string TEPLStringDescription(PLStringRef string) {
  return TEPLStringToStdString(string).value_or(string ? "(invalid)" : "(null)");
}

std::vector<uint16_t> TEPLStringToUTF16(PLStringRef string) {
  std::vector<uint16_t> units(PLStringGetLength(string));
  PLStringGetCharacters(string, {0, std::ssize(units)}, units.data());
  return units;
}

TEString TEStdStringToPLString(std::string_view text) {
  TEString string = stringFromUTF8(text);
  if (!string) return PLSTR("");
  return string;
}

TEURL TEStdStringToPLURL(std::string_view text) {
  return TEAdopt(PLURLCreateWithString(stringFromUTF8(text)));
}

TENumber TEPLNumberCreateWithIndex(PLIndex value) {
  return TEPLNumberCreate(kPLNumberIndexType, value);
}

TENumber TEPLNumberCreateWithDouble(double value) {
  return TEPLNumberCreate(kPLNumberDoubleType, value);
}

std::optional<double> TEPLNumberGetDouble(PLTypeRef value) {
  return numberAs<double>(kPLNumberDoubleType, value);
}

std::optional<float> TEPLNumberGetFloat(PLTypeRef value) {
  return numberAs<float>(kPLNumberFloatType, value);
}

std::optional<PLIndex> TEPLNumberGetIndex(PLTypeRef value) {
  return numberAs<PLIndex>(kPLNumberIndexType, value);
}

std::optional<int32_t> TEPLNumberGetInt32(PLTypeRef value) {
  return numberAs<int32_t>(kPLNumberSInt32Type, value);
}

std::optional<int64_t> TEPLNumberGetInt64(PLTypeRef value) {
  return numberAs<int64_t>(kPLNumberSInt64Type, value);
}

std::optional<bool> TEPLBooleanGetValue(PLTypeRef value) {
  const auto boolean = TECast<PLBooleanRef>(value);
  if (!boolean) return std::nullopt;
  return PLBooleanGetValue(boolean);
}

TEData TEPLDataCreate(std::string_view bytes) {
  return TEAdopt(PLDataCreate(bytes.data(), std::ssize(bytes)));
}

std::string_view TEPLDataBytes(PLDataRef data) {
  return {reinterpret_cast<const char*>(PLDataGetBytePtr(data)), static_cast<size_t>(PLDataGetLength(data))};
}

bool TEPLDataEqual(PLDataRef a, PLDataRef b) {
  return a && PLEqual(a, b);
}

TEString TEPLDataHexDescription(PLDataRef data) {
  constexpr size_t kShownBytes = 16;
  const std::string_view bytes = TEPLDataBytes(data);
  std::string text;
  for (const unsigned char byte : bytes.substr(0, kShownBytes)) {
    char digits[2];
    text.append(digits, std::to_chars(digits, std::end(digits), byte, 16).ptr);
  }
  if (bytes.size() > kShownBytes) text += "...";
  return TEStdStringToPLString(text);
}

TEString TEBase64Encode(PLDataRef data) {
  return TEAdopt(PLDataCreateBase64String(data));
}

TEData TEBase64Decode(PLStringRef text) {
  return TEAdopt(PLDataCreateWithBase64String(text));
}

TEString TEPLCreateUUIDString() {
  return TEAdopt(PLUUIDCreateString(TEAdopt(PLUUIDCreate())));
}
