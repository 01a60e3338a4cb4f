/*
 * Turns an input into the dictionary that steers one run. It parses the property list, then walks
 * it and swaps placeholder strings for the run's times, client and directory. Dictionaries are
 * updated in place, arrays are built anew, and other values are passed through.
 */
#include "fuzz/Script.h"

#include <cstdlib>

#include "foundation/TEPropertyList.h"

namespace fuzz {
namespace {

struct Placeholders {
  TEBoxed fillIn(PLTypeRef value) const {
    const auto dictionary = TEMutableDictionary::from(value);
    // Only members are filled in; a placeholder used as a key stays as it is.
    for (const auto& [key, member] : TEPLDictionaryToMap(dictionary)) dictionary.set(key, fillIn(member));

    if (const TEArray array = TEArray::from(value)) {
      const TEMutableArray filled = TEPLArrayCreateMutable();
      for (const PLTypeRef element : array) filled.append(fillIn(element));
      return filled;
    }

    const std::string text = TEPLStringToStdString(TECast<PLStringRef>(value)).value_or("");
    // A placeholder counts only at the start of a string. The result points at what follows:
    // "-100" for "$NOW-100", and an empty text, which atof reads as 0, for "$NOW".
    const auto after = [&](std::string_view name) { return text.starts_with(name) ? &text[name.size()] : nullptr; };
    if (const char* rest = after("$NOW")) return PLAbsoluteTimeGetCurrent() + std::atof(rest);
    if (const char* rest = after("$UNIX")) return TEUnixTimeNow() + std::atof(rest);
    if (const char* rest = after("$CLIENT")) return client + rest;
    if (const char* rest = after("$DIRECTORY")) return directory + rest;
    return value;
  }

  std::string client;
  std::string directory;
};

}  // namespace

TEDictionary readScript(std::string_view input, PLStringRef client, PLURLRef directory) {
  const Placeholders placeholders{TEPLStringDescription(client), TEPLStringDescription(PLURLGetString(directory))};
  const TEValue script = TEPLPropertyListCreateWithData(TEPLDataCreate(input), kPLMutableContainers);
  return TEDictionary::from(placeholders.fillIn(script));
}

}  // namespace fuzz
