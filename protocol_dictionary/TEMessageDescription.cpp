#include "protocol_dictionary/TEMessageDescription.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "foundation/TEFormat.h"
#include "protocol_dictionary/TEMessageConversion.h"

namespace {

constexpr size_t kIndentation = 4;
constexpr std::string_view kEquals = " = ";

std::string format(const char* pattern, const auto&... arguments) {
  return TEPLStringDescription(TEFormat(pattern, arguments...));
}

std::string indentFollowingLines(std::string_view text, size_t column) {
  std::string result;
  for (const char character : text) {
    result += character;
    if (character == '\n') result.append(column, ' ');
  }
  return result;
}

std::string join(const std::vector<std::string>& texts, const std::string& separator) {
  std::string result;
  for (const std::string& text : texts) {
    if (&text != &texts.front()) result += separator;
    result += text;
  }
  return result;
}

const char* wrongTypePattern(TEFieldType type) {
  switch (type) {
    case TEFieldType::String:
      return "INVALID TYPE (expected PLString): %@";
    case TEFieldType::Bytes:
      return "INVALID TYPE (expected PLData): %@";
    case TEFieldType::Bool:
      return "INVALID TYPE (expected PLBoolean): %@";
    case TEFieldType::Message:
      return "INVALID TYPE (expected PLDictionary): %@";
    default:
      return "INVALID TYPE (expected PLNumber): %@";
  }
}

std::string describeData(PLDataRef data) {
  return format("Binary data, %ld bytes, %@", PLDataGetLength(data), TEPLDataHexDescription(data));
}

/// Even a value of the wrong type may be the secret.
std::string describeSecret(PLTypeRef value) {
  const auto data = TECast<PLDataRef>(value);
  return data ? format("Binary data, %ld bytes", PLDataGetLength(data)) : "(hidden)";
}

std::string describeUnixTime(double time) {
  return format("%@", TEAdopt(PLDateFormatterCreateStringWithDate(TEAdopt(PLDateCreate(TEUnixToAbsoluteTime(time))))));
}

std::string describeNumber(const TEFieldSchema& field, PLNumberRef number) {
  switch (field.format) {
    case TEFieldFormat::EnumName:
      return format("%@", field.enumName(TEPLNumberGetInt32(number).value_or(0)));
    case TEFieldFormat::UnixDate:
      return describeUnixTime(TEPLNumberGetDouble(number).value_or(0));
    case TEFieldFormat::Duration:
      return format("%0.2lfs", TEPLNumberGetDouble(number).value_or(0));
    case TEFieldFormat::Hex:
      return format("%0lX", TEPLNumberGetFixed32(number));
    case TEFieldFormat::Plain:
      break;
  }
  return format("%@", number);
}

/// Describes one dictionary. In the multi-line form its keys are right-aligned, so that the values share a column.
class Describer {
 public:
  Describer(const TEMessageSchema& schema, PLDictionaryRef dictionary, TEDescriptionOptions options)
      : schema_(schema), options_(options) {
    for (const TEFieldSchema& field : schema.fields) {
      if (!options.isBrief || !field.isFullOnly) addEntry(field, PLDictionaryGetValue(dictionary, field.key));
    }
  }

  std::string describe() const {
    std::vector<std::string> items;
    items.reserve(entries_.size());
    for (const Entry& entry : entries_) items.push_back(describeEntry(entry));
    if (schema_.isOneLine) return "{ " + join(items, ", ") + " }";
    return "{ \n" + join(items, "\n") + (items.empty() ? "}" : "\n}");
  }

 private:
  struct Entry {
    const TEFieldSchema& field;
    std::string key;
    PLTypeRef value;
  };

  void addEntry(const TEFieldSchema& field, PLTypeRef value) {
    if (!value && !field.isRequired()) return;
    const TEArray array = TEArray::from(value);
    if (field.isRepeated() && array && array.empty()) return;
    entries_.push_back({field, TEPLStringDescription(field.key), value});
    // A repeated field that holds no array is shown, but does not move the column.
    if (!field.isRepeated() || array) keyWidth_ = std::max(keyWidth_, kIndentation + entries_.back().key.size());
  }

  size_t valueColumn() const { return keyWidth_ + kEquals.size(); }

  std::string describeEntry(const Entry& entry) const {
    const auto& [field, key, value] = entry;
    std::string text(schema_.isOneLine ? 0 : keyWidth_ - std::min(keyWidth_, key.size()), ' ');
    text.append(key).append(kEquals);
    if (!value) return text + "MISSING REQUIRED FIELD";
    return text + (field.isRepeated() ? describeArray(field, value) : describeValue(field, value, valueColumn()));
  }

  std::string describeArray(const TEFieldSchema& field, PLTypeRef value) const {
    const TEArray array = TEArray::from(value);
    if (!array) return format("INVALID TYPE (expected PLArray): %@", value);
    const size_t elementColumn = valueColumn() + kIndentation;
    std::vector<std::string> elements;
    for (const PLTypeRef element : array) elements.push_back(describeValue(field, element, elementColumn));
    if (schema_.isOneLine || field.isSingleLineArray) return "[ " + join(elements, ", ") + " ]";
    const std::string newLine = "\n" + std::string(elementColumn, ' ');
    return "[ " + newLine + join(elements, "," + newLine) + "\n" + std::string(valueColumn(), ' ') + "]";
  }

  std::string describeValue(const TEFieldSchema& field, PLTypeRef value, size_t column) const {
    if (field.isSecret && options_.hidesSecrets) return describeSecret(value);
    if (PLGetTypeID(value) != field.valueTypeID()) return format(wrongTypePattern(field.type), value);
    switch (field.type) {
      case TEFieldType::String:
        return format("%@", value);
      case TEFieldType::Bytes:
        return describeData(static_cast<PLDataRef>(value));
      case TEFieldType::Bool:
        return value == kPLBooleanTrue ? "true" : "false";
      case TEFieldType::Message: {
        const Describer nested(*field.message, static_cast<PLDictionaryRef>(value), options_);
        return indentFollowingLines(nested.describe(), column);
      }
      default:
        return describeNumber(field, static_cast<PLNumberRef>(value));
    }
  }

  const TEMessageSchema& schema_;
  const TEDescriptionOptions options_;
  std::vector<Entry> entries_;
  size_t keyWidth_ = kIndentation;
};

}  // namespace

TEString TEMessageCopyDescription(const TEMessageSchema& schema, PLDictionaryRef dictionary,
                                  TEDescriptionOptions options) try {
  // Whatever stands in for the dictionary is shown as a field of the message's type would be.
  if (!schema.accepts(dictionary)) return TEFormat(wrongTypePattern(TEFieldType::Message), dictionary);
  return TEStdStringToPLString(Describer(schema, dictionary, options).describe());
} catch (const std::bad_alloc&) {
  return {};
}
