#pragma once

#include "protocol_dictionary/TEMessageSchema.h"

/// The optional fields that are set, and every required and repeated field. Null for a message of another class.
TEMessageDictionary TEMessageCopyDictionary(const TEMessageSchema& schema, const TEMessage& message);

/// Null when a value at any depth is of the wrong kind. Required keys and enum values are not checked.
TEMessagePointer TEMessageCreateWithDictionary(const TEMessageSchema& schema, PLDictionaryRef dictionary);

/// The bits of a fixed32 field: the low 32 of the number read as a 64-bit integer, whatever the width of a PLIndex, so
/// that a host may write it signed (an opaque colour as -256) or unsigned alike. A number beyond 64 bits saturates
/// before its bits are taken.
uint32_t TEPLNumberGetFixed32(PLNumberRef number);
