#pragma once

#include <string_view>

#include "foundation/TEValues.h"

/// libFuzzer's own mutation, which makes use of the comparisons that it has seen.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t capacity);

namespace fuzz {

/// Changes one value somewhere in a property list, and writes it again in either format; null if the input is none.
/// A change of bytes would seldom get past the reader.
TEData mutatePropertyList(std::string_view input, unsigned seed);

}  // namespace fuzz
