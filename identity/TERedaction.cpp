/*
 * Rebuilds nested dictionaries and arrays as copies in which sensitive leaves are swapped for a
 * fixed text, while the nesting stays as it was.
 */
#include "identity/TERedaction.h"

#include <algorithm>

#include "foundation/TEDictionary.h"

namespace {

bool namesToken(PLTypeRef key) {
  std::string name = TEPLStringDescription(TECast<PLStringRef>(key));
  std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return name.find("token") != std::string::npos || name.find("hb-data") != std::string::npos;
}

TEValue redact(PLTypeRef value, bool isToken) {
  if (const TEDictionary dictionary = TEDictionary::from(value)) {
    const TEMutableDictionary copy = TEPLDictionaryCreateMutable();
    for (const auto& [key, item] : TEPLDictionaryToMap(dictionary)) {
      // The flag passes down to everything below: in {"hb-data": {"ids": ["abc"]}}, "abc" is
      // replaced although "ids" names no token.
      copy.set(key, redact(item, isToken || namesToken(key)));
    }
    return copy;
  }
  if (const TEArray array = TEArray::from(value)) {
    const TEMutableArray copy = TEPLArrayCreateMutable();
    for (const PLTypeRef item : array) copy.append(redact(item, isToken));
    return copy;
  }
  // Data goes whatever its key; numbers stay even under a token key.
  const bool isSecret = TECast<PLDataRef>(value) || (isToken && TECast<PLStringRef>(value));
  return isSecret ? PLSTR("<redacted>") : value;
}

}  // namespace

TEValue TECopyWithoutTokens(PLTypeRef value) {
  return redact(value, false);
}
