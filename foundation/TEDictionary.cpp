#include "foundation/TEDictionary.h"

#include <stdexcept>

namespace {

template <class Found>
Found orThrow(Found found, const char* message) {
  if (!found) throw std::runtime_error(message);
  return found;
}

}  // namespace

void TEMutableDictionary::set(PLTypeRef key, const TEBoxed& value) const {
  if (value) {
    PLDictionarySetValue(get(), key, value);
  } else {
    remove(key);
  }
}

void TEMutableDictionary::merge(const TEDictionary& other) const {
  for (const auto& [key, value] : TEPLDictionaryToMap(other)) set(key, value);
}

TEMutableDictionary TEPLDictionaryCreateMutable(std::initializer_list<TEMutableDictionary::Entry> entries) {
  TEMutableDictionary dictionary = TEAdopt(PLDictionaryCreateMutableWithCapacity(std::ssize(entries)));
  for (const auto& [key, value] : entries) dictionary.set(key, value);
  return dictionary;
}

TEMutableDictionary TEPLDictionaryCreateMutableCopy(const TEDictionary& dictionary) {
  if (!dictionary) return TEPLDictionaryCreateMutable();
  return TEAdopt(PLDictionaryCreateMutableCopy(dictionary));
}

std::vector<std::pair<TEValue, TEValue>> TEPLDictionaryToMap(PLDictionaryRef dictionary) {
  using Entries = std::vector<std::pair<TEValue, TEValue>>;
  Entries entries;
  entries.reserve(PLDictionaryGetCount(dictionary));
  PLDictionaryApplyFunction(
      dictionary,
      [](PLTypeRef key, PLTypeRef value, void* context) { static_cast<Entries*>(context)->emplace_back(key, value); },
      &entries);
  return entries;
}

PLStringRef TEPLDictionaryGetStringOrThrow(const TEDictionary& dictionary, PLTypeRef key, const char* message) {
  return orThrow(dictionary.string(key), message);
}

int32_t TEPLDictionaryGetIndexOrThrow(const TEDictionary& dictionary, PLTypeRef key, const char* message) {
  return *orThrow(dictionary.int32(key), message);
}

bool TEPLDictionaryGetBoolOrThrow(const TEDictionary& dictionary, PLTypeRef key, const char* message) {
  return *orThrow(dictionary.boolean(key), message);
}
