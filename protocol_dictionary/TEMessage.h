#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/TEDictionary.h"

namespace google::protobuf {
class MessageLite;
}

/// A message object of the schema. It is opaque outside this folder, which spares the layers above protobuf's headers.
using TEMessage = google::protobuf::MessageLite;

/// A message as the rest of the library sees it: keyed by field name, with a dictionary for each sub-message and an
/// array for each repeated field. All of its containers are mutable.
using TEMessageDictionary = TEMutableDictionary;

struct TEMessageDeleter {
  void operator()(const TEMessage* message) const;
};
using TEMessagePointer = std::unique_ptr<TEMessage, TEMessageDeleter>;

/// Which of a request type's two messages is meant.
enum class TEMessageRole { Request, Response };

enum class TEParseResult {
  Complete,
  MissingRequiredField,  ///< Well formed; the message holds every field that was there.
  Malformed,             ///< Or longer than 64 MiB, or too much for the memory. The message is left empty.
};

/// Replaces the message's content. Undeclared fields, and values outside their enums, are dropped at every depth.
TEParseResult TEMessageParse(TEMessage& message, std::string_view bytes);

/// Appends the message's bytes, whether or not it has its required fields. False when it is too large to encode.
bool TEMessageSerialize(const TEMessage& message, std::string& bytes);
