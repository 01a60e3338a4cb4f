#include <cmath>

#include "foundation/TEDictionary.h"
#include "foundation/TEFormat.h"
#include "foundation/TEJSON.h"

namespace {

bool hasJSONForm(PLTypeRef value) {
  if (const auto number = TEPLNumberGetDouble(value)) return std::isfinite(*number);
  return TECast<PLStringRef>(value) || TECast<PLDictionaryRef>(value) || TECast<PLArrayRef>(value) ||
         TECast<PLBooleanRef>(value) || value == kPLNull;
}

class JSONWriter {
 public:
  /// The value must have a JSON form.
  void writeValue(PLTypeRef value) {
    if (const auto string = TECast<PLStringRef>(value)) return writeString(string);
    if (const auto object = TECast<PLDictionaryRef>(value)) return writeObject(object);
    if (const auto array = TECast<PLArrayRef>(value)) return writeArray(array);
    if (const auto boolean = TEPLBooleanGetValue(value)) return write(*boolean ? "true" : "false");
    write(value == kPLNull ? "null" : TEPLStringDescription(TEFormat("%@", value)));
  }

  TEString text() const { return TEAdopt(PLStringCreateWithCharacters(units_.data(), std::ssize(units_))); }

 private:
  void writeObject(PLDictionaryRef object) {
    write("{");
    const char* separator = "";
    for (const auto& [key, value] : TEPLDictionaryToMap(object)) {
      if (!TECast<PLStringRef>(key) || !hasJSONForm(value)) continue;
      write(std::exchange(separator, ","));
      writeValue(key);
      write(":");
      writeValue(value);
    }
    write("}");
  }

  void writeArray(const TEArray& array) {
    write("[");
    const char* separator = "";
    for (const PLTypeRef item : array) {
      if (!hasJSONForm(item)) continue;
      write(std::exchange(separator, ","));
      writeValue(item);
    }
    write("]");
  }

  void writeString(PLStringRef string) {
    constexpr std::u16string_view kSpecial = u"\"\\\b\f\n\r\t";
    constexpr std::string_view kEscapes = "\"\\bfnrt";
    // Written as it is, a lone surrogate would leave the whole text without a UTF-8 form.
    const bool hasLoneSurrogate = !PLStringGetCString(string, nullptr);

    write("\"");
    for (const uint16_t unit : TEPLStringToUTF16(string)) {
      const bool isSurrogate = unit >= 0xD800 && unit <= 0xDFFF;
      if (const size_t special = kSpecial.find(unit); special != std::u16string_view::npos) {
        write(std::string{'\\', kEscapes[special]});
      } else if (unit < ' ' || (isSurrogate && hasLoneSurrogate)) {
        write(TEPLStringDescription(TEFormat("\\u%04x", unit)));
      } else {
        units_.push_back(unit);
      }
    }
    write("\"");
  }

  void write(std::string_view ascii) { units_.insert(units_.end(), ascii.begin(), ascii.end()); }

  std::vector<uint16_t> units_;
};

}  // namespace

TEString TEJSONCreateString(PLTypeRef value) {
  if (!hasJSONForm(value)) return nullptr;
  JSONWriter writer;
  writer.writeValue(value);
  return writer.text();
}
