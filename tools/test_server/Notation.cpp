#include "tools/test_server/Notation.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "foundation/TEJSON.h"
#include "protocol_dictionary/TEMessageSchema.h"

namespace test {
namespace {

constexpr std::string_view kServerPlaceholder = "$SERVER";

// The schema's tables lead only from an enum's value to its name, so the way back is a search.
constexpr int32_t kEnumValueLimit = 1000;

[[noreturn]] void reject(PLTypeRef key, const std::string& problem) {
  throw std::invalid_argument('"' + TEPLStringDescription(TECast<PLStringRef>(key)) + "\" " + problem);
}

std::string expandPlaceholders(std::string text, std::string_view serverURL) {
  for (size_t at = 0; (at = text.find(kServerPlaceholder, at)) != std::string::npos; at += serverURL.size()) {
    text.replace(at, kServerPlaceholder.size(), serverURL);
  }
  return text;
}

std::optional<int32_t> enumValue(const TEFieldSchema& field, PLStringRef name) {
  for (int32_t value = 0; value < kEnumValueLimit; ++value) {
    if (PLEqual(field.enumName(value), name)) return value;
  }
  return std::nullopt;
}

std::optional<double> relativeDate(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), seconds);
  return error == std::errc() && end == text.end() ? std::optional(TEUnixTimeNow() + seconds) : std::nullopt;
}

TEBoxed resolveString(const TEFieldSchema& field, PLStringRef string, std::string_view serverURL) {
  const std::string text = TEPLStringDescription(string);
  if (field.type == TEFieldType::Bytes) return TEPLDataCreate(text);
  if (field.enumName) return enumValue(field, string);
  if (field.format == TEFieldFormat::UnixDate) return relativeDate(text);
  return expandPlaceholders(text, serverURL);
}

TEMutableDictionary resolveMessage(const TEMessageSchema& schema, const TEDictionary& written,
                                   std::string_view serverURL);

TEBoxed resolveValue(const TEFieldSchema& field, PLTypeRef written, std::string_view serverURL) {
  const PLStringRef string = TECast<PLStringRef>(written);
  const TEBoxed value = string ? resolveString(field, string, serverURL) : TEBoxed(written);
  if (PLGetTypeID(value) != field.valueTypeID()) reject(field.key, "has a value that does not fit it");
  return field.message ? TEBoxed(resolveMessage(*field.message, TEDictionary::from(value), serverURL)) : value;
}

TEBoxed resolveField(const TEFieldSchema& field, PLTypeRef written, std::string_view serverURL) {
  if (!field.isRepeated()) return resolveValue(field, written, serverURL);

  const TEArray elements = TEArray::from(written);
  if (!elements) reject(field.key, "must be an array");
  const TEMutableArray resolved = TEPLArrayCreateMutable();
  for (const PLTypeRef element : elements) resolved.append(resolveValue(field, element, serverURL));
  return resolved;
}

TEMutableDictionary resolveMessage(const TEMessageSchema& schema, const TEDictionary& written,
                                   std::string_view serverURL) {
  TEMutableDictionary resolved = TEPLDictionaryCreateMutable();
  for (const auto& entry : TEPLDictionaryToMap(written)) {
    const auto hasKey = [&](const TEFieldSchema& field) { return PLEqual(field.key, entry.first); };
    const auto field = std::ranges::find_if(schema.fields, hasKey);
    if (field == schema.fields.end()) reject(entry.first, "is no key of " + TEPLStringDescription(schema.name));
    resolved.set(field->key, resolveField(*field, entry.second, serverURL));
  }
  return resolved;
}

}  // namespace

TEMutableDictionary parseObject(std::string_view json) {
  TEMutableDictionary object = TEMutableDictionary::from(TEJSONParse(TEStdStringToPLString(json)));
  if (!object) throw std::invalid_argument("The text is not a JSON object");
  return object;
}

TEMutableDictionary resolveResponse(TEProtocolRequestType type, const TEDictionary& written,
                                    std::string_view serverURL) {
  return resolveMessage(*TEFindMessageSchema(type, TEMessageRole::Response), written, serverURL);
}

}  // namespace test
