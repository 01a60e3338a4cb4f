#include "protocol_dictionary/TEMessageSchema.h"

#include <google/protobuf/message_lite.h>

#include <typeinfo>

PLTypeID TEFieldSchema::valueTypeID() const {
  switch (type) {
    case TEFieldType::String:
      return PLStringGetTypeID();
    case TEFieldType::Bytes:
      return PLDataGetTypeID();
    case TEFieldType::Bool:
      return PLBooleanGetTypeID();
    case TEFieldType::Message:
      return PLDictionaryGetTypeID();
    default:
      return PLNumberGetTypeID();
  }
}

bool TEMessageSchema::isClassOf(const TEMessage& message) const {
  // By address, because `==` compares names: a host's own class of the same name may be laid out differently.
  return &typeid(message) == &typeid(*prototype);
}

bool TEMessageSchema::accepts(PLTypeRef object) const {
  return !object || fields.empty() || PLGetTypeID(object) == PLDictionaryGetTypeID();
}

const TERequestTypeSchema* TEFindRequestTypeSchema(TEProtocolRequestType type) {
  const auto schemas = TEGetRequestTypeSchemas();
  return type >= 1 && type <= std::ssize(schemas) ? &schemas[type - 1] : nullptr;
}

const TEMessageSchema* TEFindMessageSchema(TEProtocolRequestType type, TEMessageRole role) {
  const TERequestTypeSchema* schema = TEFindRequestTypeSchema(type);
  if (!schema) return nullptr;
  return role == TEMessageRole::Request ? schema->request : schema->response;
}
