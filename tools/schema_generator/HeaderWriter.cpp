#include "tools/schema_generator/Template.h"
#include "tools/schema_generator/Writers.h"

namespace {

constexpr std::string_view kOpening =
    R"(/// The enums and messages of the ad server's protocol. Generated from ads.proto; do not edit.
///
/// A message is handled as a dictionary keyed by its field names. The keys of each are listed below: they are optional
/// unless marked, and any other key is ignored. A date is Unix time in seconds; a duration is seconds.
///
/// TE<Message>Validate answers whether the required keys are there and every value, at any depth, is of its kind. It
/// checks neither ranges nor enum values. On false, `*error` receives an error of the domain "tevrakit.core" about
/// the first bad key, which the caller releases; on true it is left alone. `error` may be NULL.
///
/// TE<Message>CopyDescription gives a text for people, which the caller releases. It shows missing and wrongly typed
/// values as such. `brief` leaves out the details.
///
/// TE<Enum>GetStringForValue gives a value's name, or "<BADVALUE>", as a constant that need not be released.
///
/// A NULL dictionary counts as an empty one. An object that is no dictionary is invalid and is described as a value of
/// the wrong type, except that a message without keys accepts anything. Every function may be called from any thread.
#ifndef TEVRA_CORE_TEPROTOCOLMESSAGES_H
#define TEVRA_CORE_TEPROTOCOLMESSAGES_H

#include <TevraCore/TEBase.h>
)";

constexpr std::string_view kEnum = R"(
typedef enum TE_ENUM_BASE {
$values$} TE$name$;
TE_EXPORT PLStringRef TE$name$GetStringForValue(int32_t value);
)";

constexpr std::string_view kMessage = R"(
$documentation$TE_EXPORT bool TE$name$Validate(PLDictionaryRef dictionary, PLErrorRef* error);
TE_EXPORT PLStringRef TE$name$CopyDescription(PLDictionaryRef dictionary, bool brief);
)";

constexpr std::string_view kClosing = R"(
#endif
)";

std::string declare(const Schema::Enum& enumeration) {
  std::string values;
  for (const auto& [name, number] : enumeration.values) {
    values += "  kTE" + enumeration.shortName + "_" + name + " = " + std::to_string(number) + ",\n";
  }
  return expand(kEnum, {{"name", enumeration.name}, {"values", values}});
}

std::string kindOfElement(const Schema::Field& field) {
  static const std::map<std::string, std::string> kKinds = {
      {"String", "string"},        {"Bytes", "data"},           {"Bool", "boolean"},
      {"Int32", "32-bit integer"}, {"Int64", "64-bit integer"}, {"UInt32", "unsigned 32-bit integer"},
      {"Float", "number"},         {"Double", "number"},
  };
  if (!field.messageName.empty()) return field.messageName;
  if (!field.enumName.empty()) return "TE" + field.enumName;
  if (field.format == "UnixDate") return "number (date)";
  if (field.format == "Duration") return "number (duration)";
  return kKinds.at(field.type);
}

std::string documentKey(const Schema::Field& field) {
  return "/// - \"" + field.name + "\": " + (field.isRepeated() ? "array of " : "") + kindOfElement(field) +
         (field.label == "Required" ? ", required" : "") + "\n";
}

std::string declare(const Schema::Message& message) {
  std::string documentation = "/// " + message.name + (message.fields.empty() ? ", which has no keys.\n" : ".\n");
  for (const std::string& line : message.commentLines) documentation += "/// " + line + "\n";
  for (const Schema::Field& field : message.fields) documentation += documentKey(field);
  return expand(kMessage, {{"name", message.name}, {"documentation", documentation}});
}

}  // namespace

void writeHeader(const Schema& schema, std::ostream& out) {
  out << kOpening;
  for (const Schema::Enum& enumeration : schema.enums) out << declare(enumeration);
  for (const Schema::Message& message : schema.messages) {
    if (!message.isWireOnly) out << declare(message);
  }
  out << kClosing;
}
