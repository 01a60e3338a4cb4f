#include "foundation/TERedaction.h"

#include "foundation/TEDictionary.h"
#include "foundation/TEFormat.h"

namespace {

bool namesAToken(PLTypeRef key) {
  std::string name = TEPLStringToStdString(TECast<PLStringRef>(key)).value_or("");
  for (char& letter : name) {
    if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
  }
  return name.find("token") != std::string::npos || name == "x-vossel-hb-data";
}

}  // namespace

TEValue TEPLCreateRedactedCopy(PLTypeRef value, PLTypeRef key) {
  if (const auto data = TECast<PLDataRef>(value)) return TEFormat("<%ld bytes>", PLDataGetLength(data));
  if (const auto string = TECast<PLStringRef>(value); string && namesAToken(key)) {
    return TEFormat("<%ld characters>", PLStringGetLength(string));
  }
  if (const TEArray array = TEArray::from(value)) {
    TEMutableArray copy = TEPLArrayCreateMutable();
    for (const PLTypeRef element : array) copy.append(TEPLCreateRedactedCopy(element, key));
    return copy;
  }
  if (const auto dictionary = TECast<PLDictionaryRef>(value)) {
    TEMutableDictionary copy = TEPLDictionaryCreateMutable();
    for (const auto& [name, entry] : TEPLDictionaryToMap(dictionary)) {
      copy.set(name, TEPLCreateRedactedCopy(entry, name));
    }
    return copy;
  }
  return value;
}
