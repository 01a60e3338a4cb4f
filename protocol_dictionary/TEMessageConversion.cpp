#include "protocol_dictionary/TEMessageConversion.h"

#include <google/protobuf/message_lite.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

namespace {

TEMessageDictionary copyDictionary(const TEMessageSchema& schema, const TEMessage& message);
bool fillMessage(const TEMessageSchema& schema, TEMessage& message, PLDictionaryRef dictionary);

/// Null when the text is not UTF-8.
TEString createString(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  return TEAdopt(PLStringCreateWithBytes(text.data(), std::ssize(text)));
}

TEValue createObject(const TEFieldSchema& field, const TEFieldValue& value) {
  switch (field.type) {
    case TEFieldType::String:
      return createString(std::get<std::string_view>(value));
    case TEFieldType::Bytes:
      return TEPLDataCreate(std::get<std::string_view>(value));
    case TEFieldType::Bool:
      return std::get<bool>(value) ? kPLBooleanTrue : kPLBooleanFalse;
    case TEFieldType::Int32:
      return TEPLNumberCreate(kPLNumberSInt32Type, std::get<int32_t>(value));
    case TEFieldType::Int64:
      return TEPLNumberCreate(kPLNumberSInt64Type, std::get<int64_t>(value));
    case TEFieldType::UInt32:
      return TEPLNumberCreate(kPLNumberSInt64Type, int64_t{std::get<uint32_t>(value)});
    case TEFieldType::Float:
      return TEPLNumberCreate(kPLNumberFloatType, std::get<float>(value));
    case TEFieldType::Double:
      return TEPLNumberCreate(kPLNumberDoubleType, std::get<double>(value));
    case TEFieldType::Message:
      return copyDictionary(*field.message, *std::get<const TEMessage*>(value));
  }
  return nullptr;
}

TEValue copyElements(const TEFieldSchema& field, const TEMessage& message) {
  TEMutableArray array = TEPLArrayCreateMutable();
  for (int i = 0, count = field.count(message); i < count; ++i) {
    if (const TEValue element = createObject(field, field.get(message, i))) PLArrayAppendValue(array.get(), element);
  }
  return array;
}

/// Null when the field gets no key.
TEValue copyField(const TEMessageSchema& schema, const TEFieldSchema& field, const TEMessage& message) {
  if (field.isRepeated()) return copyElements(field, message);
  TEValue value = field.count(message) > 0 ? createObject(field, field.get(message, 0)) : nullptr;
  if (!value && field.isRequired()) return createObject(field, field.get(*schema.prototype, 0));
  return value;
}

TEMessageDictionary copyDictionary(const TEMessageSchema& schema, const TEMessage& message) {
  const auto dictionary = TEAdopt(PLDictionaryCreateMutableWithCapacity(std::ssize(schema.fields)));
  for (const TEFieldSchema& field : schema.fields) {
    if (const TEValue value = copyField(schema, field, message)) PLDictionarySetValue(dictionary, field.key, value);
  }
  return dictionary.get();
}

/// Nothing for a string that has no UTF-8 form.
std::optional<TEFieldValue> readValue(TEFieldType type, PLTypeRef object) {
  switch (type) {
    case TEFieldType::String:
      if (const char* text = PLStringGetCString(static_cast<PLStringRef>(object), nullptr)) {
        return std::string_view(text);
      }
      break;
    case TEFieldType::Bytes:
      return TEPLDataBytes(static_cast<PLDataRef>(object));
    case TEFieldType::Bool:
      return object == kPLBooleanTrue;
    case TEFieldType::Int32:
      return TEPLNumberGetInt32(object);
    case TEFieldType::Int64:
      return TEPLNumberGetInt64(object);
    case TEFieldType::UInt32:
      return TEPLNumberGetFixed32(static_cast<PLNumberRef>(object));
    case TEFieldType::Float:
      return TEPLNumberGetFloat(object);
    case TEFieldType::Double:
      return TEPLNumberGetDouble(object);
    case TEFieldType::Message:
      break;
  }
  return std::nullopt;
}

bool addObject(const TEFieldSchema& field, TEMessage& message, PLTypeRef object) {
  if (PLGetTypeID(object) != field.valueTypeID()) return false;
  if (field.message) {
    return fillMessage(*field.message, *field.addMessage(message), static_cast<PLDictionaryRef>(object));
  }
  if (const auto value = readValue(field.type, object)) field.addValue(message, *value);
  return true;
}

bool addElements(const TEFieldSchema& field, TEMessage& message, PLTypeRef object) {
  const TEArray array = TEArray::from(object);
  return array && std::ranges::all_of(array, [&](PLTypeRef element) { return addObject(field, message, element); });
}

bool fillMessage(const TEMessageSchema& schema, TEMessage& message, PLDictionaryRef dictionary) {
  return std::ranges::all_of(schema.fields, [&](const TEFieldSchema& field) {
    const PLTypeRef object = PLDictionaryGetValue(dictionary, field.key);
    if (!object) return true;
    return field.isRepeated() ? addElements(field, message, object) : addObject(field, message, object);
  });
}

}  // namespace

TEMessageDictionary TEMessageCopyDictionary(const TEMessageSchema& schema, const TEMessage& message) {
  if (!schema.isClassOf(message)) return {};
  return copyDictionary(schema, message);
}

TEMessagePointer TEMessageCreateWithDictionary(const TEMessageSchema& schema, PLDictionaryRef dictionary) try {
  if (!schema.accepts(dictionary)) return nullptr;
  TEMessagePointer message(schema.prototype->New());
  return fillMessage(schema, *message, dictionary) ? std::move(message) : nullptr;
} catch (const std::bad_alloc&) {
  return nullptr;
}

uint32_t TEPLNumberGetFixed32(PLNumberRef number) {
  return static_cast<uint32_t>(TEPLNumberGetInt64(number).value_or(0));
}
