#pragma once

#include <TevraPlatform/PLString.h>

#include <array>
#include <concepts>
#include <string>
#include <string_view>

#include "foundation/TEPLRetainedPointer.h"

namespace format_detail {

/// Calls an argument that is a function, and gives a view the terminating zero that the formatter needs.
template <class T>
decltype(auto) resolve(const T& argument) {
  if constexpr (std::invocable<const T&>) {
    return argument();
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    return std::string(argument);
  } else {
    return argument;
  }
}

template <class T>
PLFormatValue tag(const T& argument) {
  if constexpr (std::is_floating_point_v<T>) {
    return {kPLFormatDouble, {.doubleValue = argument}};
  } else if constexpr (std::is_unsigned_v<T>) {
    return {kPLFormatUnsigned, {.unsignedValue = argument}};
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return {kPLFormatSigned, {.signedValue = static_cast<int64_t>(argument)}};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return {kPLFormatCString, {.cString = argument.c_str()}};
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    return {kPLFormatCString, {.cString = argument}};
  } else if constexpr (TEPlatformPointer<T>) {
    return {kPLFormatObject, {.object = argument}};
  } else if constexpr (std::is_pointer_v<T>) {
    return {kPLFormatPointer, {.pointer = argument}};
  } else {
    return tag(argument.get());
  }
}

template <class... Args>
TEString format(const char* format, const Args&... arguments) {
  const std::array<PLFormatValue, sizeof...(Args)> values{tag(arguments)...};
  return TEAdopt(PLStringCreateWithFormatAndArguments(format, values.data(), std::ssize(values)));
}

}  // namespace format_detail

/// The platform's formatter, made type-safe: "%d" and "%ld" take any integer or enumerator, "%s" any text, and
/// "%@" a platform object, retained or not. An argument that is a function is called for its value.
template <class... Args>
TEString TEFormat(const char* format, const Args&... arguments) {
  return format_detail::format(format, format_detail::resolve(arguments)...);
}
