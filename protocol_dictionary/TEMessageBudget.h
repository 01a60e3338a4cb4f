#pragma once

#include <string_view>

#include "protocol_dictionary/TEMessageSchema.h"

/// Whether a peer's bytes are cheap enough to decode, found without allocating. Malformed ones may give either answer.
///
/// Their length does not tell: an empty ad takes two bytes on the wire and kilobytes in memory, so a megabyte of them
/// would end the host's process. What is counted is the fields that arrive and those that each message declares.
bool TEMessageIsWithinBudget(const TEMessageSchema& schema, std::string_view bytes);
