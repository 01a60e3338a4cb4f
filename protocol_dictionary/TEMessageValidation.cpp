#include "protocol_dictionary/TEMessageValidation.h"

#include <algorithm>

#include "foundation/TEDictionary.h"
#include "foundation/TEFormat.h"

namespace {

// Hosts may match these texts, so the first three keep their stray closing quote.
constexpr const char* kMissingKey = "Validating key '%@' for message '%@': Required key is not present'";
constexpr const char* kWrongType = "Validating key '%@' for message '%@': Submessages must be of type %@.'";
constexpr const char* kNoArray =
    "Validating key '%@' for message '%@': Repeating elements must be contained in an array.'";
constexpr const char* kNoDictionary = "Validating message '%@': Messages must be of type PLDictionary.";

bool fail(PLErrorRef* error, const char* format, const auto&... arguments) {
  if (error) {
    const auto userInfo =
        TEPLDictionaryCreateMutable({{kPLErrorLocalizedDescriptionKey, TEFormat(format, arguments...)}});
    *error = PLErrorCreate(PLSTR("tevrakit.core"), 0, userInfo);
  }
  return false;
}

bool validateValue(const TEMessageSchema& schema, const TEFieldSchema& field, PLTypeRef value, PLErrorRef* error) {
  if (PLGetTypeID(value) != field.valueTypeID()) {
    return fail(error, kWrongType, field.key, schema.name, TEAdopt(PLCopyTypeIDDescription(field.valueTypeID())));
  }
  return !field.message || TEMessageValidate(*field.message, static_cast<PLDictionaryRef>(value), error);
}

bool TEValidateDictionaryField(const TEMessageSchema& schema, const TEFieldSchema& field, PLDictionaryRef dictionary,
                               PLErrorRef* error) {
  if (const PLTypeRef value = PLDictionaryGetValue(dictionary, field.key)) {
    return validateValue(schema, field, value, error);
  }
  return !field.isRequired() || fail(error, kMissingKey, field.key, schema.name);
}

bool TEValidateDictionaryArrayField(const TEMessageSchema& schema, const TEFieldSchema& field,
                                    PLDictionaryRef dictionary, PLErrorRef* error) {
  const PLTypeRef value = PLDictionaryGetValue(dictionary, field.key);
  if (!value) return true;
  const TEArray array = TEArray::from(value);
  if (!array) return fail(error, kNoArray, field.key, schema.name);
  return std::ranges::all_of(array, [&](PLTypeRef element) { return validateValue(schema, field, element, error); });
}

}  // namespace

bool TEMessageValidate(const TEMessageSchema& schema, PLDictionaryRef dictionary, PLErrorRef* error) {
  if (!schema.accepts(dictionary)) return fail(error, kNoDictionary, schema.name);
  return std::ranges::all_of(schema.fields, [&](const TEFieldSchema& field) {
    return field.isRepeated() ? TEValidateDictionaryArrayField(schema, field, dictionary, error)
                              : TEValidateDictionaryField(schema, field, dictionary, error);
  });
}
