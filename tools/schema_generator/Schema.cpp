#include "tools/schema_generator/Schema.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "Protocol/extensions.pb.h"

namespace {

namespace pb = google::protobuf;

constexpr std::string_view kWireOnlyFlag = "wireOnly";
constexpr std::string_view kSecretFlag = "secret";
constexpr std::string_view kRequestEnding = "Request";

void require(bool condition, const std::string& complaint) {
  if (!condition) throw std::runtime_error(complaint);
}

std::string nameOf(const pb::EnumDescriptor& descriptor) {
  const pb::Descriptor* owner = descriptor.containing_type();
  return owner ? owner->name() + "_" + descriptor.name() : descriptor.name();
}

Schema::Enum readEnum(const pb::EnumDescriptor& descriptor) {
  Schema::Enum result{.name = nameOf(descriptor), .shortName = descriptor.name()};
  for (int i = 0; i < descriptor.value_count(); ++i) {
    result.values.push_back({descriptor.value(i)->name(), descriptor.value(i)->number()});
  }
  return result;
}

std::string typeOf(const pb::FieldDescriptor& field) {
  using enum pb::FieldDescriptor::Type;
  static const std::map<pb::FieldDescriptor::Type, std::string> kTypes = {
      {TYPE_STRING, "String"}, {TYPE_BYTES, "Bytes"},   {TYPE_BOOL, "Bool"},       {TYPE_INT32, "Int32"},
      {TYPE_ENUM, "Int32"},    {TYPE_INT64, "Int64"},   {TYPE_FIXED64, "Int64"},   {TYPE_FIXED32, "UInt32"},
      {TYPE_FLOAT, "Float"},   {TYPE_DOUBLE, "Double"}, {TYPE_MESSAGE, "Message"},
  };
  require(kTypes.contains(field.type()), field.full_name() + " has a type without a dictionary form");
  return kTypes.at(field.type());
}

std::string labelOf(const pb::FieldDescriptor& field) {
  if (field.is_repeated()) return "Repeated";
  return field.is_required() ? "Required" : "Optional";
}

std::string formatOf(const pb::FieldDescriptor& field) {
  if (field.enum_type()) return "EnumName";
  if (field.options().GetExtension(ad::formatAsUnixDate)) return "UnixDate";
  if (field.options().GetExtension(ad::formatAsDuration)) return "Duration";
  return field.options().GetExtension(ad::formatAsHex) ? "Hex" : "Plain";
}

Schema::Field readField(const pb::FieldDescriptor& field) {
  const pb::FieldOptions& options = field.options();
  return {
      .name = field.name(),
      .accessor = field.lowercase_name(),
      .number = field.number(),
      .type = typeOf(field),
      .label = labelOf(field),
      .format = formatOf(field),
      .enumName = field.enum_type() ? nameOf(*field.enum_type()) : "",
      .messageName = field.message_type() ? field.message_type()->name() : "",
      .isFullOnly = options.GetExtension(ad::formatFullOnly),
      .isSingleLineArray = options.GetExtension(ad::singleLineArray),
      .isSecret = options.GetExtension(ad::fieldFeatureFlag) == kSecretFlag,
  };
}

std::vector<std::string> commentLinesOf(const pb::Descriptor& descriptor) {
  pb::SourceLocation location;
  descriptor.GetSourceLocation(&location);
  std::istringstream comment(location.leading_comments);
  std::vector<std::string> lines;
  for (std::string line; std::getline(comment >> std::ws, line);) lines.push_back(line);
  return lines;
}

Schema::Message readMessage(const pb::Descriptor& descriptor) {
  Schema::Message message{
      .name = descriptor.name(),
      .commentLines = commentLinesOf(descriptor),
      .isOneLine = descriptor.options().GetExtension(ad::formatOneLine) || descriptor.field_count() == 0,
      .isWireOnly = descriptor.options().GetExtension(ad::messageFeatureFlag) == kWireOnlyFlag,
  };
  for (int i = 0; i < descriptor.field_count(); ++i) {
    const pb::FieldDescriptor& field = *descriptor.field(i);
    const std::string& flag = field.options().GetExtension(ad::fieldFeatureFlag);
    require(flag.empty() || flag == kWireOnlyFlag || flag == kSecretFlag, field.full_name() + " has an unknown flag");
    const bool isWireOnly = message.isWireOnly || flag == kWireOnlyFlag;
    (isWireOnly ? message.wireOnlyFields : message.fields).push_back(readField(field));
  }
  return message;
}

Schema::RequestType readRequestType(const pb::Descriptor& request) {
  require(request.name().ends_with(kRequestEnding), request.name() + " has a request type but is no request");
  return {
      .number = request.options().GetExtension(ad::messageIndex),
      .name = request.name().substr(0, request.name().size() - kRequestEnding.size()),
      .urlSuffix = request.options().GetExtension(ad::URLSuffix),
  };
}

void putInOrder(std::vector<Schema::RequestType>& types) {
  std::ranges::sort(types, {}, &Schema::RequestType::number);
  int32_t expected = 1;
  for (const Schema::RequestType& type : types) {
    require(type.number == expected++, "the request type of " + type.name + " is taken, or leaves a gap");
  }
}

void collectImports(const pb::FileDescriptor& file, std::vector<std::string>& imports) {
  for (int i = 0; i < file.dependency_count(); ++i) {
    collectImports(*file.dependency(i), imports);
    pb::FileDescriptorProto imported;
    file.dependency(i)->CopyTo(&imported);
    imports.push_back(imported.SerializeAsString());
  }
}

const pb::FileDescriptor& loadLastFile(const std::filesystem::path& path, pb::DescriptorPool& pool) {
  std::ifstream stream(path, std::ios::binary);
  pb::FileDescriptorSet files;
  const pb::FileDescriptor* last = nullptr;
  if (files.ParseFromIstream(&stream)) {
    for (const pb::FileDescriptorProto& file : files.file()) last = pool.BuildFile(file);
  }
  require(last != nullptr, path.string() + " is not a complete descriptor set");
  return *last;
}

}  // namespace

Schema Schema::read(const std::filesystem::path& descriptorSet) {
  pb::DescriptorPool pool;
  const pb::FileDescriptor& file = loadLastFile(descriptorSet, pool);

  Schema schema{.protocolVersion = file.options().GetExtension(ad::protocolVersion)};
  for (int i = 0; i < file.enum_type_count(); ++i) schema.enums.push_back(readEnum(*file.enum_type(i)));
  for (int i = 0; i < file.message_type_count(); ++i) {
    const pb::Descriptor& message = *file.message_type(i);
    if (schema.messages.emplace_back(readMessage(message)).isWireOnly) continue;
    for (int j = 0; j < message.enum_type_count(); ++j) schema.enums.push_back(readEnum(*message.enum_type(j)));
    if (message.options().HasExtension(ad::messageIndex)) schema.requestTypes.push_back(readRequestType(message));
  }
  putInOrder(schema.requestTypes);
  collectImports(file, schema.importedFiles);
  return schema;
}
