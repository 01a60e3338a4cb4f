// The exports of the request types. Those of each message and enum are generated from the schema.

#include <TevraCore/TEProtocol.h>
#include <TevraCore/TEProtocolObjects.h>

#include "foundation/TELog.h"
#include "protocol_dictionary/TEMessageDescription.h"
#include "protocol_dictionary/TEMessageValidation.h"
#include "protocol_dictionary/TEProtocolRegistry.h"

namespace {

using enum TEMessageRole;

// A null schema fails before the validator is called, so false can come back with `error` left as
// it was.
bool validate(const TEMessageSchema* schema, PLDictionaryRef dictionary, PLErrorRef* error) {
  return schema && TEMessageValidate(*schema, dictionary, error);
}

// The caller owns the string, since `detach()` gives up the smart pointer's reference. A null
// schema gives null.
PLStringRef copyDescription(const TEMessageSchema* schema, PLDictionaryRef dictionary, bool brief) {
  return schema ? TEMessageCopyDescription(*schema, dictionary, {.isBrief = brief}).detach() : nullptr;
}

}  // namespace

// The name is borrowed from the schema, with no reference added, so the caller must not release
// it.
PLStringRef TEProtocolGetNameForRequestType(TEProtocolRequestType type) {
  const TERequestTypeSchema* schema = TEFindRequestTypeSchema(type);
  return schema ? schema->name : nullptr;
}

// An unknown type gives an empty string here, where the name lookup above gives null.
PLStringRef TEProtocolGetURLSuffixForRequestType(TEProtocolRequestType type) {
  const TERequestTypeSchema* schema = TEFindRequestTypeSchema(type);
  return schema ? schema->urlSuffix : PLSTR("");
}

// Matches the end of the URL's path against the suffix of each type in turn. A path that does not
// convert to text counts as empty. The handler around the whole body keeps a failed allocation
// from leaving this exported function as an exception; it is logged and answered as no type.
TEProtocolRequestType TEProtocolRequestTypeForURL(PLURLRef url) try {
  const std::string path = TEPLStringToStdString(TEAdopt(PLURLCopyPath(url))).value_or("");
  // Of two types that share a suffix, the later one is the answer.
  TEProtocolRequestType type = kTERequestType_None;
  for (const TERequestTypeSchema& schema : TEGetRequestTypeSchemas()) {
    // Only the end has to agree: a path `/v2/abc` matches the suffix `abc`, while `/v2/abc/` does
    // not. There is no early exit, because a later match has to replace an earlier one.
    if (path.ends_with(schema.unversionedURLSuffix)) type = schema.type;
  }
  return type;
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return kTERequestType_None;
}

bool TEProtocolRequestValidate(TEProtocolRequestType type, PLDictionaryRef request, PLErrorRef* error) {
  return validate(TEFindMessageSchema(type, Request), request, error);
}

bool TEProtocolResponseValidate(TEProtocolRequestType type, PLDictionaryRef response, PLErrorRef* error) {
  return validate(TEFindMessageSchema(type, Response), response, error);
}

PLStringRef TEProtocolRequestCopyDescription(TEProtocolRequestType type, PLDictionaryRef request, bool brief) {
  return copyDescription(TEFindMessageSchema(type, Request), request, brief);
}

PLStringRef TEProtocolResponseCopyDescription(TEProtocolRequestType type, PLDictionaryRef response, bool brief) {
  return copyDescription(TEFindMessageSchema(type, Response), response, brief);
}

// The cast is tested first, so bytes are read only from something that passed as data.
PLDictionaryRef TEProtocolRequestCreateWithData(TEProtocolRequestType type, PLDataRef data) {
  return TECast<PLDataRef>(data) ? TEProtocolDecode(type, Request, TEPLDataBytes(data)).detach() : nullptr;
}

// The test is on the optional and not on its length: a message that encodes to zero bytes gives
// empty data, and null is left for a dictionary that does not convert.
PLDataRef TEProtocolResponseCopyData(TEProtocolRequestType type, PLDictionaryRef response) {
  const std::optional<std::string> bytes = TEProtocolEncode(type, Response, response);
  return bytes ? TEPLDataCreate(*bytes).detach() : nullptr;
}

// `release()` passes ownership of the raw pointer to the caller.
TEMessage* TEProtocolRequestCreateForType(TEProtocolRequestType type, PLDictionaryRef request) {
  return TEProtocolCreateMessage(type, Request, request).release();
}

TEMessage* TEProtocolResponseCreateForType(TEProtocolRequestType type, PLDictionaryRef response) {
  return TEProtocolCreateMessage(type, Response, response).release();
}

PLDictionaryRef TEProtocolRequestCopyDictionary(TEProtocolRequestType type, const TEMessage* request) {
  return TEProtocolCopyDictionary(type, Request, request).detach();
}

PLDictionaryRef TEProtocolResponseCopyDictionary(TEProtocolRequestType type, const TEMessage* response) {
  return TEProtocolCopyDictionary(type, Response, response).detach();
}

// Any result other than `Complete` is a failure, and a null message is turned away before it is
// dereferenced.
bool TEParseMessageFromString(TEMessage* message, const std::string& bytes) {
  return message && TEMessageParse(*message, bytes) == TEParseResult::Complete;
}

// Clearing first keeps the previous content out of the result. For a null message the function
// returns before that, and `bytes` is unchanged.
bool TESerializeMessageToString(const TEMessage* message, std::string& bytes) {
  if (!message) return false;
  bytes.clear();
  return TEMessageSerialize(*message, bytes);
}
