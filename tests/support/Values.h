// Short ways to write platform values in tests, and to compare them.
#pragma once

#include <gmock/gmock.h>

#include <ostream>

#include "foundation/TEDescriptions.h"
#include "foundation/TEDictionary.h"
#include "foundation/TEJSON.h"

/// Lets GoogleTest show a value's content where it would show an address.
template <TEPlatformPointer Pointer>
std::ostream& operator<<(std::ostream& out, const TEPLRetainedPointer<Pointer>& value) {
  return out << TEPLStringDescription(TEPLCopyDescription(value));
}

namespace test {

inline TEMutableDictionary dictionary(std::initializer_list<TEMutableDictionary::Entry> entries = {}) {
  return TEPLDictionaryCreateMutable(entries);
}

inline TEMutableArray array(std::initializer_list<TEBoxed> values = {}) {
  return TEPLArrayCreateWithValues(values);
}

inline TEString string(std::string_view text) {
  return TEStdStringToPLString(text);
}

inline TEData bytes(std::string_view content) {
  return TEPLDataCreate(content);
}

inline TEURL url(std::string_view text) {
  return TEStdStringToPLURL(text);
}

inline TEValue json(std::string_view text) {
  return TEJSONParse(string(text));
}

inline std::string text(PLTypeRef value) {
  return TEPLStringDescription(TEAdopt(PLCopyDescription(value)));
}

/// Compares what is found under `key`, or the value itself when there is no key, by content.
class ValueMatcher {
 public:
  using is_gtest_matcher = void;

  ValueMatcher(PLTypeRef key, PLTypeRef expected) : key_(key), expected_(expected) {}

  bool MatchAndExplain(PLTypeRef value, std::ostream* out) const {
    const TEValue found = key_ ? TEDictionary::from(value).value(key_) : value;
    if (out) *out << "where it is " << found;
    return PLEqual(found, expected_);
  }

  void DescribeTo(std::ostream* out) const { *out << (key_ ? "has " + text(key_) + " = " : "is ") << expected_; }
  void DescribeNegationTo(std::ostream* out) const { DescribeTo(&(*out << "it is not so that it ")); }

 private:
  TEValue key_;
  TEValue expected_;
};

inline ValueMatcher IsValue(const TEBoxed& expected) {
  return {nullptr, expected};
}

/// Matches a dictionary with this entry; with `nullptr` for the value, one without the key.
inline ValueMatcher HasEntry(const TEBoxed& key, const TEBoxed& expected) {
  return {key, expected};
}

}  // namespace test
