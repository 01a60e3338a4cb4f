#include "protocol_dictionary/TEMessage.h"

#include <google/protobuf/message_lite.h>

#include <algorithm>
#include <limits>
#include <new>

#include "protocol_dictionary/TEMessageSchema.h"

namespace {

constexpr size_t kMaximumParsedBytes = size_t{64} << 20;
constexpr size_t kMaximumSerializedBytes = std::numeric_limits<int>::max();

bool parsePartial(TEMessage& message, std::string_view bytes) try {
  return bytes.size() <= kMaximumParsedBytes &&
         message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()));
} catch (const std::bad_alloc&) {
  return false;
}

/// The runtime keeps what it does not understand, invalid enum values included, and would write it out again.
void discardUnknownFields(const TEMessageSchema& schema, TEMessage& message) {
  schema.discardUnknownFields(message);
  for (const auto fields : {schema.fields, schema.wireOnlyFields}) {
    for (const TEFieldSchema& field : fields) {
      if (!field.message) continue;
      for (int i = 0, count = field.count(message); i < count; ++i) {
        // A sub-message that is present belongs to `message`, so it is no more constant than that is.
        discardUnknownFields(*field.message,
                             const_cast<TEMessage&>(*std::get<const TEMessage*>(field.get(message, i))));
      }
    }
  }
}

const TEMessageSchema* schemaOf(const TEMessage& message) {
  const auto schemas = TEGetMessageSchemas();
  const auto found = std::ranges::find_if(schemas, [&](const auto* schema) { return schema->isClassOf(message); });
  return found == schemas.end() ? nullptr : *found;
}

}  // namespace

void TEMessageDeleter::operator()(const TEMessage* message) const {
  delete message;
}

// Both directions use the partial calls and test the size first: the runtime reports a missing field or an oversized
// message on the host's terminal.

TEParseResult TEMessageParse(TEMessage& message, std::string_view bytes) {
  if (!parsePartial(message, bytes)) {
    message.Clear();
    return TEParseResult::Malformed;
  }
  if (const TEMessageSchema* schema = schemaOf(message)) discardUnknownFields(*schema, message);
  return message.IsInitialized() ? TEParseResult::Complete : TEParseResult::MissingRequiredField;
}

bool TEMessageSerialize(const TEMessage& message, std::string& bytes) try {
  const size_t size = message.ByteSizeLong();
  if (size > kMaximumSerializedBytes) return false;
  const size_t start = bytes.size();
  bytes.resize(start + size);
  message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(bytes.data() + start));
  return true;
} catch (const std::bad_alloc&) {
  return false;
}
