#include "protocol_dictionary/TEMessageBudget.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

/// Enough for a thousand ads with all that they usually hold. A cache keeps fifty.
constexpr int64_t kBudget = 250'000;

/// Null unless the tag begins a sub-message.
const TEMessageSchema* subMessageSchema(const TEMessageSchema& schema, uint32_t tag) {
  if (WireFormatLite::GetTagWireType(tag) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) return nullptr;
  for (const auto fields : {schema.fields, schema.wireOnlyFields}) {
    for (const TEFieldSchema& field : fields) {
      if (field.number == WireFormatLite::GetTagFieldNumber(tag)) return field.message;
    }
  }
  return nullptr;
}

/// False when the budget runs out, or the message cannot be followed to its end.
bool payForMessage(const TEMessageSchema& schema, CodedInputStream& input, int64_t& budget) {
  budget -= std::ssize(schema.fields);
  while (const uint32_t tag = input.ReadTag()) {
    if (--budget < 0) return false;
    if (const TEMessageSchema* inner = subMessageSchema(schema, tag)) {
      const CodedInputStream::Limit outerLimit = input.ReadLengthAndPushLimit();
      if (!payForMessage(*inner, input, budget)) return false;
      input.PopLimit(outerLimit);
    } else if (!WireFormatLite::SkipField(&input, tag)) {
      return false;
    }
  }
  return input.ConsumedEntireMessage();
}

}  // namespace

bool TEMessageIsWithinBudget(const TEMessageSchema& schema, std::string_view bytes) {
  if (bytes.size() > INT32_MAX) return false;
  CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  int64_t budget = kBudget;
  return payForMessage(schema, input, budget);
}
