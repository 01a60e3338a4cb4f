/// For C++ hosts: requests and responses as protocol-buffer message objects. The conventions are in TEProtocol.h.
///
/// The host must use the protobuf runtime that the library was built with. A message must not be changed by
/// another thread during a call.
///
/// The library's message classes are its own, and only the two Create functions make objects of them. A host may have
/// classes of the same names, but they count as other classes: such a message is parsed and serialized by its own
/// rules, and has no dictionary.
#ifndef TEVRA_CORE_TEPROTOCOLOBJECTS_H
#define TEVRA_CORE_TEPROTOCOLOBJECTS_H

#include <TevraCore/TEProtocol.h>

#ifdef __cplusplus

#include <string>

namespace google::protobuf {
class MessageLite;
}

/// A new message, which the caller deletes. NULL when a value at any depth is of the wrong kind.
///
/// Required keys are not checked, and neither are enum values. A number that does not fit an integer field
/// saturates, except that a fixed32 field takes the low 32 bits of the number (-1 gives 4294967295, 4294967296
/// gives 0). A string ends at its first U+0000, and one without a UTF-8 form is left out.
TE_EXPORT google::protobuf::MessageLite* TEProtocolRequestCreateForType(TEProtocolRequestType type,
                                                                        PLDictionaryRef request);
TE_EXPORT google::protobuf::MessageLite* TEProtocolResponseCreateForType(TEProtocolRequestType type,
                                                                         PLDictionaryRef response);

/// The message's dictionary: the optional fields that are set, and every required and repeated field.
/// A string that is not UTF-8 counts as unset. NULL for NULL, or for a message of another class than the type's.
TE_EXPORT PLDictionaryRef TEProtocolRequestCopyDictionary(TEProtocolRequestType type,
                                                          const google::protobuf::MessageLite* request);
TE_EXPORT PLDictionaryRef TEProtocolResponseCopyDictionary(TEProtocolRequestType type,
                                                           const google::protobuf::MessageLite* response);

/// Replaces the message's content. Undeclared fields, and values outside their enums, are dropped.
/// False for a NULL message, malformed bytes, more than 64 MiB, or a required field that is missing at any depth.
TE_EXPORT bool TEParseMessageFromString(google::protobuf::MessageLite* message, const std::string& bytes);

/// Replaces `bytes`. Required fields are not checked. False for a NULL message.
TE_EXPORT bool TESerializeMessageToString(const google::protobuf::MessageLite* message, std::string& bytes);

#endif
#endif
