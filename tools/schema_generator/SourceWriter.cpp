#include <sstream>

#include "tools/schema_generator/Template.h"
#include "tools/schema_generator/Writers.h"

namespace {

// The tables are statics of functions because their strings can be made only at run time. They have no destructors.
constexpr std::string_view kSource = R"(// Generated from ads.proto; do not edit.
#include <TevraCore/TEProtocolMessages.h>

#include <array>

#include "Protocol/ads.pb.h"
#include "protocol_dictionary/TEMessageDescription.h"
#include "protocol_dictionary/TEMessageSchema.h"
#include "protocol_dictionary/TEMessageValidation.h"
#include "protocol_dictionary/TEOptionSchema.h"

namespace {

using google::protobuf::MessageLite;

$declarations$$messageTables$
}  // namespace

std::span<const TEMessageSchema* const> TEGetMessageSchemas() {
  static const TEMessageSchema* const schemas[] = {
$messageList$  };
  return schemas;
}

std::span<const TERequestTypeSchema> TEGetRequestTypeSchemas() {
  static const TERequestTypeSchema schemas[] = {
$requestTypes$  };
  return schemas;
}

std::span<const std::string_view> TEGetOptionSchemaFiles() {
  static constexpr std::string_view files[] = {
$optionSchemaFiles$  };
  return files;
}

$requestTypeChecks$$exports$)";

constexpr std::string_view kMessageTable = R"(
const TEMessageSchema& schemaOf$name$() {
  using Message = ad::$name$;
  static const std::array<TEFieldSchema, $fieldCount$> fields = {{
$fields$  }};
  static const std::array<TEFieldSchema, $wireOnlyFieldCount$> wireOnlyFields = {{
$wireOnlyFields$  }};
  static const TEMessageSchema schema = {
      .name = PLSTR("$name$"),
      .isOneLine = $isOneLine$,
      .fields = fields,
      .wireOnlyFields = wireOnlyFields,
      .prototype = &Message::default_instance(),
      .discardUnknownFields = [](MessageLite& m) {
        auto& message = static_cast<Message&>(m);
        if (!message.unknown_fields().empty()) message.mutable_unknown_fields()->clear();
      },
  };
  return schema;
}
)";

constexpr std::string_view kFieldTable = R"(      {
          .key = PLStringMakeConstant("$name$"),
          .number = $number$,
          .type = TEFieldType::$type$,
          .label = TEFieldLabel::$label$,
          .format = TEFieldFormat::$format$,
          .isFullOnly = $isFullOnly$,
          .isSingleLineArray = $isSingleLineArray$,
          .isSecret = $isSecret$,
          .enumName = $enumName$,
          .message = $message$,
          .count = [](const MessageLite& m) -> int { return static_cast<const Message&>(m).$count$; },
          .get = [](const MessageLite& m, [[maybe_unused]] int index) -> TEFieldValue {
            return $wrap$(static_cast<const Message&>(m).$get$);
          },
          $add$,
      },
)";

constexpr std::string_view kAddValue =
    ".addValue = [](MessageLite& m, const TEFieldValue& value) { static_cast<Message&>(m).$setter$($argument$); }";
constexpr std::string_view kAddMessage =
    ".addMessage = [](MessageLite& m) -> MessageLite* { return static_cast<Message&>(m).$setter$(); }";

constexpr std::string_view kRequestType = R"(      {
          .type = kTERequestType_$name$,
          .name = PLSTR("TE$name$Request"),
          .urlSuffix = PLSTR("/$version$$suffix$"),
          .unversionedURLSuffix = "$suffix$",
          .request = &schemaOf$name$Request(),
          .response = &schemaOf$name$Response(),
      },
)";

constexpr std::string_view kEnumExport = R"(
PLStringRef TE$name$GetStringForValue(int32_t value) {
  switch (value) {
$cases$    default: return PLSTR("<BADVALUE>");
  }
}
)";

constexpr std::string_view kMessageExports = R"(
bool TE$name$Validate(PLDictionaryRef dictionary, PLErrorRef* error) {
  return TEMessageValidate(schemaOf$name$(), dictionary, error);
}

PLStringRef TE$name$CopyDescription(PLDictionaryRef dictionary, bool brief) {
  return TEMessageCopyDescription(schemaOf$name$(), dictionary, {.isBrief = brief}).detach();
}
)";

std::string literal(bool value) {
  return value ? "true" : "false";
}

std::string bytesLiteral(std::string_view bytes) {
  std::ostringstream text;
  text << "{\"" << std::oct;
  for (const unsigned char byte : bytes) text << '\\' << int{byte};
  text << "\", " << std::dec << bytes.size() << '}';
  return text.str();
}

/// The alternative of TEFieldValue that carries the field's values.
std::string alternativeOf(const Schema::Field& field) {
  static const std::map<std::string, std::string> kAlternatives = {
      {"String", "std::string_view"}, {"Bytes", "std::string_view"}, {"Bool", "bool"},   {"Int32", "int32_t"},
      {"Int64", "int64_t"},           {"UInt32", "uint32_t"},        {"Float", "float"}, {"Double", "double"},
  };
  return kAlternatives.at(field.type);
}

std::string setterArgument(const Schema::Field& field) {
  const std::string value = "std::get<" + alternativeOf(field) + ">(value)";
  if (field.type == "String" || field.type == "Bytes") return value + ".data(), " + value + ".size()";
  return field.enumName.empty() ? value : "static_cast<ad::" + field.enumName + ">(" + value + ")";
}

std::string adder(const Schema::Field& field) {
  const auto setter = [&](const char* singular) { return (field.isRepeated() ? "add_" : singular) + field.accessor; };
  if (!field.messageName.empty()) return expand(kAddMessage, {{"setter", setter("mutable_")}});
  return expand(kAddValue, {{"setter", setter("set_")}, {"argument", setterArgument(field)}});
}

std::string fieldTables(const std::vector<Schema::Field>& fields, bool hasEnumNames) {
  std::string tables;
  for (const Schema::Field& field : fields) {
    const bool isMessage = !field.messageName.empty();
    const bool isNamed = hasEnumNames && !field.enumName.empty();
    tables += expand(kFieldTable,
                     {
                         {"name", field.name},
                         {"number", std::to_string(field.number)},
                         {"type", field.type},
                         {"label", field.label},
                         {"format", field.format},
                         {"isFullOnly", literal(field.isFullOnly)},
                         {"isSingleLineArray", literal(field.isSingleLineArray)},
                         {"isSecret", literal(field.isSecret)},
                         {"enumName", isNamed ? "TE" + field.enumName + "GetStringForValue" : "nullptr"},
                         {"message", isMessage ? "&schemaOf" + field.messageName + "()" : "nullptr"},
                         {"count", field.isRepeated() ? field.accessor + "_size()" : "has_" + field.accessor + "()"},
                         {"wrap", isMessage ? "&" : "static_cast<" + alternativeOf(field) + ">"},
                         {"get", field.accessor + (field.isRepeated() ? "(index)" : "()")},
                         {"add", adder(field)},
                     });
  }
  return tables;
}

std::string messageTable(const Schema::Message& message) {
  return expand(kMessageTable, {
                                   {"name", message.name},
                                   {"isOneLine", literal(message.isOneLine)},
                                   {"fieldCount", std::to_string(message.fields.size())},
                                   {"fields", fieldTables(message.fields, /*hasEnumNames=*/true)},
                                   {"wireOnlyFieldCount", std::to_string(message.wireOnlyFields.size())},
                                   {"wireOnlyFields", fieldTables(message.wireOnlyFields, /*hasEnumNames=*/false)},
                               });
}

std::string enumExport(const Schema::Enum& enumeration) {
  std::string cases;
  for (const auto& [name, number] : enumeration.values) {
    cases += "    case " + std::to_string(number) + ": return PLSTR(\"" + name + "\");\n";
  }
  return expand(kEnumExport, {{"name", enumeration.name}, {"cases", cases}});
}

}  // namespace

void writeSource(const Schema& schema, std::ostream& out) {
  std::map<std::string_view, std::string> sections;
  for (const Schema::Enum& enumeration : schema.enums) sections["exports"] += enumExport(enumeration);
  for (const Schema::Message& message : schema.messages) {
    sections["declarations"] += "const TEMessageSchema& schemaOf" + message.name + "();\n";
    sections["messageTables"] += messageTable(message);
    sections["messageList"] += "      &schemaOf" + message.name + "(),\n";
    if (!message.isWireOnly) sections["exports"] += expand(kMessageExports, {{"name", message.name}});
  }
  for (const auto& [number, name, suffix] : schema.requestTypes) {
    sections["requestTypes"] +=
        expand(kRequestType, {{"name", name}, {"version", schema.protocolVersion}, {"suffix", suffix}});
    sections["requestTypeChecks"] += "static_assert(kTERequestType_" + name + " == " + std::to_string(number) + ");\n";
  }
  for (const std::string& file : schema.importedFiles) {
    sections["optionSchemaFiles"] += "      " + bytesLiteral(file) + ",\n";
  }
  out << expand(kSource, sections);
}
