// Platform objects as text for log lines. Nothing parses these texts back.
#pragma once

#include <functional>
#include <string>

#include "foundation/TEArray.h"

/// Any value or null, on indented lines, with strings quoted where they need it and booleans as YES and NO.
/// A container inside itself, or nested too deeply, appears as "...".
TEString TEPLCopyDescription(PLTypeRef value);

/// TEPLCopyDescription as an argument of TELog, which builds it only when the host listens.
inline auto TEDescribed(PLTypeRef value) {
  return [value] { return TEPLCopyDescription(value); };
}

/// "(a, b)"
std::string TEPLArrayDescription(const TEArray& array);

/// "{a, b}"
std::string TEPLSetDescription(PLSetRef set);

/// The items without brackets, each as `formatter` gives it or, without one, as TEPLCopyDescription does.
std::string TEPLArrayDescriptionWithFormatter(const TEArray& array, std::string_view separator,
                                              const std::function<std::string(PLTypeRef)>& formatter = nullptr);
