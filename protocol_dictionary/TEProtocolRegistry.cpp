#include "protocol_dictionary/TEProtocolRegistry.h"

#include "protocol_dictionary/TEMessageConversion.h"
#include "protocol_dictionary/TEMessageDescription.h"

TEMessagePointer TEProtocolCreateMessage(TEProtocolRequestType type, TEMessageRole role, PLDictionaryRef dictionary) {
  const TEMessageSchema* schema = TEFindMessageSchema(type, role);
  return schema ? TEMessageCreateWithDictionary(*schema, dictionary) : nullptr;
}

TEMessageDictionary TEProtocolCopyDictionary(TEProtocolRequestType type, TEMessageRole role, const TEMessage* message) {
  const TEMessageSchema* schema = TEFindMessageSchema(type, role);
  return schema && message ? TEMessageCopyDictionary(*schema, *message) : TEMessageDictionary();
}

std::optional<std::string> TEProtocolEncode(TEProtocolRequestType type, TEMessageRole role,
                                            PLDictionaryRef dictionary) {
  const TEMessagePointer message = TEProtocolCreateMessage(type, role, dictionary);
  std::string bytes;
  if (!message || !TEMessageSerialize(*message, bytes)) return std::nullopt;
  return bytes;
}

TEMessageDictionary TEProtocolDecode(TEProtocolRequestType type, TEMessageRole role, std::string_view bytes) {
  const TEMessagePointer message = TEProtocolCreateMessage(type, role, nullptr);
  if (!message || TEMessageParse(*message, bytes) == TEParseResult::Malformed) return {};
  return TEProtocolCopyDictionary(type, role, message.get());
}

TEString TEProtocolCopyLogDescription(TEProtocolRequestType type, TEMessageRole role, PLDictionaryRef dictionary,
                                      bool brief) {
  const TEMessageSchema* schema = TEFindMessageSchema(type, role);
  return schema ? TEMessageCopyDescription(*schema, dictionary, {.isBrief = brief, .hidesSecrets = true}) : nullptr;
}
