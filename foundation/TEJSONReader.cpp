#include <charconv>
#include <optional>

#include "foundation/TEDictionary.h"
#include "foundation/TEJSON.h"

namespace {

/// Reads UTF-16 units from front to back. Every parse function answers null on failure.
class JSONReader {
 public:
  explicit JSONReader(PLStringRef text) : units_(TEPLStringToUTF16(text)) {}

  TEValue parseValue(int depth) {
    if (accept('"')) return parseString();
    if (accept('[')) return depth < kMaxDepth ? parseArray(depth + 1) : nullptr;
    if (accept('{')) return depth < kMaxDepth ? parseObject(depth + 1) : nullptr;
    return parseLiteral();
  }

 private:
  static constexpr int kMaxDepth = 512;

  TEValue parseArray(int depth) {
    TEMutableArray array = TEPLArrayCreateMutable();
    if (accept(']')) return array;
    do {
      const TEValue item = parseValue(depth);
      if (!item) return nullptr;
      array.append(item);
    } while (accept(','));
    return accept(']') ? array.get() : nullptr;
  }

  TEValue parseObject(int depth) {
    TEMutableDictionary object = TEPLDictionaryCreateMutable();
    if (accept('}')) return object;
    do {
      const TEValue name = accept('"') ? parseString() : nullptr;
      const TEValue value = name && accept(':') ? parseValue(depth) : nullptr;
      if (!value) return nullptr;
      object.set(name, value);
    } while (accept(','));
    return accept('}') ? object.get() : nullptr;
  }

  TEValue parseString() {
    std::vector<uint16_t> content;
    while (auto unit = next()) {
      if (unit == '"') return TEAdopt(PLStringCreateWithCharacters(content.data(), std::ssize(content)));
      if (unit == '\\') unit = parseEscape();
      if (!unit) break;
      content.push_back(*unit);
    }
    return nullptr;
  }

  std::optional<uint16_t> parseEscape() {
    constexpr std::string_view kEscapes = "\"/\\bfnrt";
    constexpr std::string_view kMeanings = "\"/\\\b\f\n\r\t";
    const char letter = toASCII(next());
    if (letter == 'u') return parseHex4();
    const size_t index = kEscapes.find(letter);
    if (index == std::string_view::npos) return std::nullopt;
    return kMeanings[index];
  }

  std::optional<uint16_t> parseHex4() {
    char digits[4];
    for (char& digit : digits) digit = toASCII(next());
    uint16_t value = 0;
    if (std::from_chars(digits, std::end(digits), value, 16).ptr != std::end(digits)) return std::nullopt;
    return value;
  }

  TEValue parseLiteral() {
    if (acceptWord("true")) return kPLBooleanTrue;
    if (acceptWord("false")) return kPLBooleanFalse;
    if (acceptWord("null")) return kPLNull;

    std::string number;
    while (isNextOneOf("+-eE.0123456789")) number += toASCII(next());
    if (number.empty()) return nullptr;
    return TEPLNumberCreateWithDouble(PLStringGetDoubleValue(TEStdStringToPLString(number)));
  }

  /// Skips white space, then takes `token` if it comes next.
  bool accept(char token) {
    while (isNextOneOf(" \t\n\r")) ++position_;
    if (peek() != token) return false;
    ++position_;
    return true;
  }

  bool acceptWord(std::string_view lowerCaseWord) {
    constexpr char kLowerCaseBit = 'a' - 'A';
    for (size_t i = 0; i < lowerCaseWord.size(); ++i) {
      if ((toASCII(peek(i)) | kLowerCaseBit) != lowerCaseWord[i]) return false;
    }
    position_ += lowerCaseWord.size();
    return true;
  }

  bool isNextOneOf(std::string_view characters) const {
    return characters.find(toASCII(peek())) != std::string_view::npos;
  }

  std::optional<uint16_t> peek(size_t ahead = 0) const {
    if (position_ + ahead >= units_.size()) return std::nullopt;
    return units_[position_ + ahead];
  }

  std::optional<uint16_t> next() {
    const auto unit = peek();
    if (unit) ++position_;
    return unit;
  }

  /// Zero, which has no meaning in the syntax, for the end of the text and for anything outside ASCII.
  static char toASCII(std::optional<uint16_t> unit) { return unit && *unit < 0x80 ? static_cast<char>(*unit) : '\0'; }

  const std::vector<uint16_t> units_;
  size_t position_ = 0;
};

}  // namespace

TEValue TEJSONParse(PLStringRef text) {
  return JSONReader(text).parseValue(0);
}
