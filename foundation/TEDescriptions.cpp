#include "foundation/TEDescriptions.h"

#include <algorithm>

#include "foundation/TEDictionary.h"
#include "foundation/TEFormat.h"
#include "foundation/TENesting.h"
#include "foundation/TESet.h"

namespace {

std::string TEPLCopyDescriptionAtLevel(PLTypeRef value, size_t level, const TENesting& nesting);

std::string indent(size_t level) {
  return std::string(4 * level, ' ');
}

bool isLetterOrDigit(uint16_t unit) {
  return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9');
}

std::string escaped(uint16_t unit) {
  constexpr std::string_view kSpecial = "\a\b\t\n\v\f\"\\";
  constexpr std::string_view kEscapes = "abtnvf\"\\";
  if (unit == 0) return {};
  if (unit >= 0x80) return TEPLStringDescription(TEFormat("\\U%04x", unit));
  const size_t special = kSpecial.find(static_cast<char>(unit));
  if (special != std::string_view::npos) return {'\\', kEscapes[special]};
  return {static_cast<char>(unit)};
}

std::string TEPLStringQuotedDescription(PLStringRef string) {
  const std::vector<uint16_t> units = TEPLStringToUTF16(string);
  if (!units.empty() && std::ranges::all_of(units, isLetterOrDigit)) return TEPLStringDescription(string);
  std::string text = "\"";
  for (const uint16_t unit : units) text += escaped(unit);
  return text + '"';
}

std::string TEPLDictionaryDescription(PLDictionaryRef dictionary, size_t level, const TENesting& nesting) {
  std::string text = indent(level) + "{\n";
  for (const auto& [key, value] : TEPLDictionaryToMap(dictionary)) {
    text += indent(level + 1) + TEPLCopyDescriptionAtLevel(key, level, nesting) + " = " +
            TEPLCopyDescriptionAtLevel(value, level + 1, nesting) + ";\n";
  }
  return text + indent(level) + '}';
}

std::string listDescription(const TEArray& items, const char* open, const char* close, size_t level,
                            const TENesting& nesting) {
  const std::string lines = TEPLArrayDescriptionWithFormatter(items, ",\n", [&](PLTypeRef item) {
    return indent(level + 1) + TEPLCopyDescriptionAtLevel(item, level + 1, nesting);
  });
  return indent(level) + open + '\n' + lines + (items.empty() ? "" : "\n") + indent(level) + close;
}

std::string containerDescription(PLTypeRef container, size_t level, const TENesting& outer) {
  if (!outer.admits(container)) return "...";
  const TENesting nesting(outer, container);
  if (const auto array = TECast<PLArrayRef>(container)) return listDescription(array, "(", ")", level, nesting);
  if (const auto set = TECast<PLSetRef>(container)) {
    return listDescription(TEPLSetCopyAsArray(set), "{(", ")}", level, nesting);
  }
  return TEPLDictionaryDescription(TECast<PLDictionaryRef>(container), level, nesting);
}

std::string TEPLCopyDescriptionAtLevel(PLTypeRef value, size_t level, const TENesting& nesting) {
  if (TECast<PLDictionaryRef>(value) || TECast<PLArrayRef>(value) || TECast<PLSetRef>(value)) {
    return containerDescription(value, level, nesting);
  }
  if (const auto string = TECast<PLStringRef>(value)) return TEPLStringQuotedDescription(string);
  if (const auto boolean = TEPLBooleanGetValue(value)) return *boolean ? "YES" : "NO";
  if (const auto number = TECast<PLNumberRef>(value)) {
    return TEPLStringDescription(TEAdopt(PLNumberFormatterCreateStringWithNumber(number)));
  }
  return TEPLStringDescription(TEAdopt(PLCopyDescription(value)));
}

}  // namespace

TEString TEPLCopyDescription(PLTypeRef value) {
  return TEStdStringToPLString(TEPLCopyDescriptionAtLevel(value, 0, {}));
}

std::string TEPLArrayDescription(const TEArray& array) {
  return '(' + TEPLArrayDescriptionWithFormatter(array, ", ") + ')';
}

std::string TEPLSetDescription(PLSetRef set) {
  return '{' + TEPLArrayDescriptionWithFormatter(TEPLSetCopyAsArray(set), ", ") + '}';
}

std::string TEPLArrayDescriptionWithFormatter(const TEArray& array, std::string_view separator,
                                              const std::function<std::string(PLTypeRef)>& formatter) {
  std::string text;
  for (PLIndex i = 0; i < array.size(); ++i) {
    if (i > 0) text += separator;
    text += formatter ? formatter(array.at(i)) : TEPLCopyDescriptionAtLevel(array.at(i), 0, {});
  }
  return text;
}
