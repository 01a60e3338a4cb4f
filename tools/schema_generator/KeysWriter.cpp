#include <set>

#include "tools/schema_generator/Template.h"
#include "tools/schema_generator/Writers.h"

namespace {

constexpr std::string_view kFile =
    R"(// The field names of the messages, as dictionary keys. Generated from ads.proto; do not edit.
#pragma once

#include "foundation/TEKey.h"

namespace keys {
$keys$}  // namespace keys
)";

constexpr std::string_view kKey = R"(inline constinit const TEKey $name${"$name$"};
)";

}  // namespace

void writeKeys(const Schema& schema, std::ostream& out) {
  std::set<std::string> names;
  for (const Schema::Message& message : schema.messages) {
    if (message.isWireOnly) continue;
    for (const Schema::Field& field : message.fields) names.insert(field.name);
  }
  std::string keys;
  for (const std::string& name : names) keys += expand(kKey, {{"name", name}});
  out << expand(kFile, {{"keys", keys}});
}
