#pragma once

#include <string_view>

#include "foundation/TEDictionary.h"

namespace fuzz {

/// Reads the input of a scripted target, and fills in the placeholders that README.md lists. Null if it is no script.
TEDictionary readScript(std::string_view input, PLStringRef client, PLURLRef directory);

}  // namespace fuzz
