#include "foundation/TEDescriptions.h"

#include <algorithm>

#include "foundation/TEDictionary.h"
#include "foundation/TEFormat.h"
#include "foundation/TENesting.h"
#include "foundation/TESet.h"

namespace {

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

std::string leafDescription(PLTypeRef value) {
  if (const auto string = TECast<PLStringRef>(value)) return TEPLStringQuotedDescription(string);
  if (const auto boolean = TEPLBooleanGetValue(value)) return *boolean ? "YES" : "NO";
  if (const auto number = TECast<PLNumberRef>(value)) {
    return TEPLStringDescription(TEAdopt(PLNumberFormatterCreateStringWithNumber(number)));
  }
  return TEPLStringDescription(TEAdopt(PLCopyDescription(value)));
}

/// Appends to one text, so that what lies deep inside a value is not copied again at every level.
class Describer {
 public:
  std::string describe(PLTypeRef value) && {
    writeValue(value, 0, {});
    return std::move(text_);
  }

 private:
  void writeValue(PLTypeRef value, size_t level, const TENesting& outer) {
    const auto dictionary = TECast<PLDictionaryRef>(value);
    const auto array = TECast<PLArrayRef>(value);
    const auto set = TECast<PLSetRef>(value);
    if (!dictionary && !array && !set) return write(leafDescription(value));
    if (!outer.admits(value)) return write("...");

    const TENesting nesting(outer, value);
    if (dictionary) return writeDictionary(dictionary, level, nesting);
    if (array) return writeList(array, "(\n", ")", level, nesting);
    writeList(TEPLSetCopyAsArray(set), "{(\n", ")}", level, nesting);
  }

  void writeDictionary(PLDictionaryRef dictionary, size_t level, const TENesting& nesting) {
    indent(level).write("{\n");
    for (const auto& [key, value] : TEPLDictionaryToMap(dictionary)) {
      indent(level + 1).writeValue(key, level, nesting);
      write(" = ");
      writeValue(value, level + 1, nesting);
      write(";\n");
    }
    indent(level).write("}");
  }

  void writeList(const TEArray& items, const char* open, const char* close, size_t level, const TENesting& nesting) {
    indent(level).write(open);
    for (PLIndex i = 0; i < items.size(); ++i) {
      indent(level + 1).writeValue(items.at(i), level + 1, nesting);
      write(i + 1 < items.size() ? ",\n" : "\n");
    }
    indent(level).write(close);
  }

  Describer& indent(size_t level) {
    text_.append(4 * level, ' ');
    return *this;
  }

  void write(std::string_view text) { text_ += text; }

  std::string text_;
};

}  // namespace

TEString TEPLCopyDescription(PLTypeRef value) {
  return TEStdStringToPLString(Describer().describe(value));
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
    text += formatter ? formatter(array.at(i)) : Describer().describe(array.at(i));
  }
  return text;
}
