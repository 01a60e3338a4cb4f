#pragma once

#include <ostream>

#include "tools/schema_generator/Schema.h"

/// Writes <TevraCore/TEProtocolMessages.h>: the enums, and the exports of each enum and message.
void writeHeader(const Schema& schema, std::ostream& out);

/// Writes the definitions of those exports, and the tables that TEMessageSchema.h and TEOptionSchema.h declare.
void writeSource(const Schema& schema, std::ostream& out);

/// Writes "protocol_dictionary/TEMessageKeys.h": a dictionary key for each field name.
void writeKeys(const Schema& schema, std::ostream& out);
