// Messages as people write them, in the catalogue and in tests. That is their dictionary form, but that a string may
// also stand for
//   - bytes: its UTF-8;
//   - an enum value: its name, as in "Audio";
//   - a date: seconds from now, as in "+3600" or "-60";
// and that "$SERVER" in a string stands for the server's URL.
#pragma once

#include <TevraCore/TEProtocol.h>

#include <string_view>

#include "foundation/TEDictionary.h"

namespace test {

/// Throws std::invalid_argument unless the text is a JSON object.
TEMutableDictionary parseObject(std::string_view json);

/// A new dictionary in which every value is of the schema's kind.
/// Throws std::invalid_argument for a key that the message does not have, or a value that does not fit.
TEMutableDictionary resolveResponse(TEProtocolRequestType type, const TEDictionary& written,
                                    std::string_view serverURL);

}  // namespace test
