// Conversions between single platform objects and C++ values.
#pragma once

#include <TevraPlatform/Plinth.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TEKey.h"
#include "foundation/TEPLRetainedPointer.h"

/// `value` as a PLStringRef, a PLMutableArrayRef and so on; null when it is null or something else.
template <TEPlatformPointer Pointer>
Pointer TECast(PLTypeRef value) {
  using Object = std::remove_pointer_t<Pointer>;
  const PLTypeID type = [] {
    if constexpr (kTEIsOneOf<Object, PLArray>) return PLArrayGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLBoolean>) return PLBooleanGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLData>) return PLDataGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLDate>) return PLDateGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLDictionary>) return PLDictionaryGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLNumber>) return PLNumberGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLSet>) return PLSetGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLString>) return PLStringGetTypeID();
    if constexpr (kTEIsOneOf<Object, PLURL>) return PLURLGetTypeID();
  }();
  const bool fits = PLGetTypeID(value) == type && (std::is_const_v<Object> || PLIsMutable(value));
  return fits ? static_cast<Pointer>(const_cast<void*>(value)) : nullptr;
}

/// The string's UTF-8; nothing when it is null or has no such form.
std::optional<std::string> TEPLStringToStdString(PLStringRef string);

/// The same for a log line, with "(null)" or "(invalid)" in place of nothing.
std::string TEPLStringDescription(PLStringRef string);

std::vector<uint16_t> TEPLStringToUTF16(PLStringRef string);

/// The empty string when the text is not valid UTF-8.
TEString TEStdStringToPLString(std::string_view text);

/// Null when the text is no URL.
TEURL TEStdStringToPLURL(std::string_view text);

/// `value` must be of the C type that `type` names.
TENumber TEPLNumberCreate(PLNumberType type, auto value) {
  return TEAdopt(PLNumberCreate(type, &value));
}

TENumber TEPLNumberCreateWithIndex(PLIndex value);
TENumber TEPLNumberCreateWithDouble(double value);

/// The value of a number of any type; nothing for any other object. Integers are cut off and saturate.
std::optional<double> TEPLNumberGetDouble(PLTypeRef value);
std::optional<float> TEPLNumberGetFloat(PLTypeRef value);
std::optional<PLIndex> TEPLNumberGetIndex(PLTypeRef value);
std::optional<int32_t> TEPLNumberGetInt32(PLTypeRef value);
std::optional<int64_t> TEPLNumberGetInt64(PLTypeRef value);

/// The value of a boolean; nothing for any other object, a number included.
std::optional<bool> TEPLBooleanGetValue(PLTypeRef value);

TEData TEPLDataCreate(std::string_view bytes);

/// The data's bytes, borrowed; empty for null.
std::string_view TEPLDataBytes(PLDataRef data);

/// True only when both exist and hold the same bytes.
bool TEPLDataEqual(PLDataRef a, PLDataRef b);

/// The first 16 bytes in unpadded hexadecimal, then "..." if there are more. For log lines; never for a secret.
TEString TEPLDataHexDescription(PLDataRef data);

TEString TEBase64Encode(PLDataRef data);

/// Null when the text is not padded base64.
TEData TEBase64Decode(PLStringRef text);

TEString TEPLCreateUUIDString();

inline double TEAbsoluteToUnixTime(PLAbsoluteTime time) {
  return time + kPLAbsoluteTimeIntervalSince1970;
}

inline PLAbsoluteTime TEUnixToAbsoluteTime(double time) {
  return time - kPLAbsoluteTimeIntervalSince1970;
}

inline double TEUnixTimeNow() {
  return TEAbsoluteToUnixTime(PLAbsoluteTimeGetCurrent());
}

/// The parameter type of whatever goes into a container. It takes a platform object as it is, and makes one of
/// a bool, number, enumerator or text. A null pointer or an empty optional gives null.
class TEBoxed {
 public:
  TEBoxed(std::nullptr_t) {}
  TEBoxed(const TEKey& key) : value_(key.get()) {}
  TEBoxed(const char* text) : value_(text ? TEStdStringToPLString(text) : nullptr) {}
  TEBoxed(const std::string& text) : value_(TEStdStringToPLString(text)) {}

  template <TEPlatformPointer Pointer>
  TEBoxed(Pointer object) : value_(object) {}

  template <TEPlatformPointer Pointer>
  TEBoxed(const TEPLRetainedPointer<Pointer>& object) : value_(object) {}

  template <class T>
  TEBoxed(const std::optional<T>& value) : TEBoxed(value ? TEBoxed(*value) : TEBoxed(nullptr)) {}

  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T> TEBoxed(T value) {
    if constexpr (std::is_same_v<T, bool>) {
      value_ = value ? kPLBooleanTrue : kPLBooleanFalse;
    } else if constexpr (std::is_floating_point_v<T>) {
      value_ = TEPLNumberCreate(std::is_same_v<T, float> ? kPLNumberFloatType : kPLNumberDoubleType, value);
    } else if constexpr (std::is_enum_v<T> || std::is_same_v<T, int32_t>) {
      value_ = TEPLNumberCreate(kPLNumberSInt32Type, static_cast<int32_t>(value));
    } else {
      value_ = TEPLNumberCreate(kPLNumberSInt64Type, static_cast<int64_t>(value));
    }
  }

  PLTypeRef get() const { return value_; }
  operator PLTypeRef() const { return value_; }

 private:
  TEValue value_;
};
