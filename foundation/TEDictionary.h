#pragma once

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/TEArray.h"
#include "foundation/TEValues.h"

class TEMutableDictionary;

/// A retained platform dictionary, read by type: a value of another type counts as absent. A null one reads as
/// empty, so look-ups can be chained. Raw results are borrowed from the dictionary.
class TEDictionary : public TEPLRetainedPointer<PLDictionaryRef> {
 public:
  TEDictionary() = default;
  TEDictionary(PLDictionaryRef dictionary) : TEPLRetainedPointer(dictionary) {}
  TEDictionary(TEPLRetainedPointer&& dictionary) : TEPLRetainedPointer(std::move(dictionary)) {}

  /// Null unless `value` is a dictionary.
  static TEDictionary from(PLTypeRef value) { return TECast<PLDictionaryRef>(value); }

  PLIndex size() const { return PLDictionaryGetCount(get()); }
  bool empty() const { return size() == 0; }
  bool contains(PLTypeRef key) const { return value(key) != nullptr; }

  PLTypeRef value(PLTypeRef key) const { return PLDictionaryGetValue(get(), key); }
  PLStringRef string(PLTypeRef key) const { return TECast<PLStringRef>(value(key)); }
  PLDataRef data(PLTypeRef key) const { return TECast<PLDataRef>(value(key)); }

  std::optional<double> number(PLTypeRef key) const { return TEPLNumberGetDouble(value(key)); }
  std::optional<PLIndex> integer(PLTypeRef key) const { return TEPLNumberGetIndex(value(key)); }
  std::optional<int32_t> int32(PLTypeRef key) const { return TEPLNumberGetInt32(value(key)); }
  std::optional<int64_t> int64(PLTypeRef key) const { return TEPLNumberGetInt64(value(key)); }
  std::optional<bool> boolean(PLTypeRef key) const { return TEPLBooleanGetValue(value(key)); }

  /// Whether the key holds the boolean true.
  bool flag(PLTypeRef key) const { return value(key) == kPLBooleanTrue; }

  TEArray array(PLTypeRef key) const { return TEArray::from(value(key)); }
  TEDictionary dictionary(PLTypeRef key) const { return from(value(key)); }
  TEMutableArray mutableArray(PLTypeRef key) const { return TEMutableArray::from(value(key)); }
  TEMutableDictionary mutableDictionary(PLTypeRef key) const;
};

/// A retained mutable dictionary. Like a pointer, its copies share one dictionary. Changes to a null one are
/// ignored.
class TEMutableDictionary : public TEDictionary {
 public:
  struct Entry {
    TEBoxed key;
    TEBoxed value;
  };

  TEMutableDictionary() = default;
  TEMutableDictionary(PLMutableDictionaryRef dictionary) : TEDictionary(dictionary) {}
  TEMutableDictionary(TEPLRetainedPointer<PLMutableDictionaryRef>&& dictionary)
      : TEDictionary(adopt(dictionary.detach())) {}

  /// Null unless `value` is a mutable dictionary.
  static TEMutableDictionary from(PLTypeRef value) { return TECast<PLMutableDictionaryRef>(value); }

  PLMutableDictionaryRef get() const { return const_cast<PLMutableDictionaryRef>(TEDictionary::get()); }

  /// A null value, or an empty optional, leaves the key absent.
  void set(PLTypeRef key, const TEBoxed& value) const;
  void remove(PLTypeRef key) const { PLDictionaryRemoveValue(get(), key); }

  /// Sets every entry of `other`.
  void merge(const TEDictionary& other) const;
};

inline TEMutableDictionary TEDictionary::mutableDictionary(PLTypeRef key) const {
  return TEMutableDictionary::from(value(key));
}

/// Entries with a null value are left out:
///
///     TEPLDictionaryCreateMutable({{keys::timestamp, TEUnixTimeNow()}, {keys::stationBlob, blobOrNull}})
TEMutableDictionary TEPLDictionaryCreateMutable(std::initializer_list<TEMutableDictionary::Entry> entries = {});

/// A shallow copy; an empty dictionary for null.
TEMutableDictionary TEPLDictionaryCreateMutableCopy(const TEDictionary& dictionary);

/// A snapshot of the entries, so the dictionary may change while they are visited. Their order means nothing.
std::vector<std::pair<TEValue, TEValue>> TEPLDictionaryToMap(PLDictionaryRef dictionary);

/// For readers of stored records, which cannot go on without a value: these throw std::runtime_error(message)
/// when it is absent or of another type.
PLStringRef TEPLDictionaryGetStringOrThrow(const TEDictionary& dictionary, PLTypeRef key, const char* message);
int32_t TEPLDictionaryGetIndexOrThrow(const TEDictionary& dictionary, PLTypeRef key, const char* message);
bool TEPLDictionaryGetBoolOrThrow(const TEDictionary& dictionary, PLTypeRef key, const char* message);
