#pragma once

#include "protocol_dictionary/TEMessageSchema.h"

/// The optional fields that are set, and every required and repeated field. Null for a message of another class.
TEMessageDictionary TEMessageCopyDictionary(const TEMessageSchema& schema, const TEMessage& message);

/// Null when a value at any depth is of the wrong kind. Required keys and enum values are not checked.
TEMessagePointer TEMessageCreateWithDictionary(const TEMessageSchema& schema, PLDictionaryRef dictionary);

/// The bits of a fixed32 field. A negative 32-bit number keeps its own, as a host may write an opaque colour that way;
/// any other number out of range saturates.
uint32_t TEPLNumberGetFixed32(PLNumberRef number);
