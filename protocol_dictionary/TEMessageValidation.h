#pragma once

#include "protocol_dictionary/TEMessageSchema.h"

/// Whether the required keys are there and every value, at any depth, is of its kind.
/// On false, a non-NULL `error` receives an error about the first bad key, which the caller releases.
bool TEMessageValidate(const TEMessageSchema& schema, PLDictionaryRef dictionary, PLErrorRef* error);
