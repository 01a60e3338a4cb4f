#pragma once

#include <TevraCore/TEProtocol.h>

#include <optional>
#include <string>
#include <string_view>

#include "protocol_dictionary/TEMessage.h"

// The messages of a request type, for the library's own use. Names, suffixes and validation are in TEProtocol.h.
// Every function here fails for a number that is no request type, and may be called from any thread.

/// The message of a dictionary, or an empty one for NULL. Null when a value at any depth is of the wrong kind.
TEMessagePointer TEProtocolCreateMessage(TEProtocolRequestType type, TEMessageRole role, PLDictionaryRef dictionary);

/// The dictionary of a message. Null for null, or a message of another class.
TEMessageDictionary TEProtocolCopyDictionary(TEProtocolRequestType type, TEMessageRole role, const TEMessage* message);

/// From dictionary to bytes in one step. Nothing when the dictionary does not convert.
std::optional<std::string> TEProtocolEncode(TEProtocolRequestType type, TEMessageRole role, PLDictionaryRef dictionary);

/// From bytes to dictionary in one step. Null for malformed bytes; a missing required field gets its default.
TEMessageDictionary TEProtocolDecode(TEProtocolRequestType type, TEMessageRole role, std::string_view bytes);

/// The description for the library's own log lines: as the exported one, but tokens are given by their length only.
TEString TEProtocolCopyLogDescription(TEProtocolRequestType type, TEMessageRole role, PLDictionaryRef dictionary,
                                      bool brief);
