// What the readers and the writers of both formats share. All of them fail by throwing.
#pragma once

#include <TevraPlatform/PLNumber.h>
#include <TevraPlatform/PLPropertyList.h>

#include <span>
#include <stdexcept>
#include <vector>

#include "platform/plinth/Object.h"

namespace pl::plist {

using Value = Ref<PLTypeRef>;

struct Failure : std::runtime_error {
  using runtime_error::runtime_error;
};

/// Takes over the result of a Create function, and throws if there was no memory for it. A container would drop a
/// null member silently.
template <class Pointer>
Ref<Pointer> own(Pointer created) {
  if (!created) throw std::bad_alloc();
  return adopt(created);
}

inline Value ownValue(PLTypeRef created) {
  return own(created);
}

/// Throws when a container inside `enclosing` others would lie too deep. Whatever walks a value recurses, on
/// a stack that may be the host's.
void checkDepth(size_t enclosing);

Value makeInteger(int64_t value);
Value makeReal(double value);
Value makeArray(std::span<const Value> elements, PLMutability mutability);

/// Takes keys and values in turn. Of equal keys the last holds.
Value makeDictionary(std::span<const Value> keysAndValues, PLMutability mutability);

/// An immutable leaf as the caller asked for it: itself, or a mutable copy.
Value finishLeaf(Value leaf, PLMutability mutability);

/// Throws unless a property list can hold a value of this type.
Type typeOf(PLTypeRef value);

bool isInteger(PLNumberRef number);
int64_t integerOf(PLNumberRef number);
double realOf(PLNumberRef number);

/// A container that a writer is inside of. It refuses cycles, too much depth and keys that are not strings.
class OpenContainer {
 public:
  /// `parent` is null for the root.
  OpenContainer(PLTypeRef container, const OpenContainer* parent);

  size_t depth() const { return depth_; }

  /// Empty for an array.
  const std::vector<PLStringRef>& keys() const { return keys_; }
  const std::vector<PLTypeRef>& values() const { return values_; }

 private:
  void collect(PLArrayRef array);
  void collect(PLDictionaryRef dictionary);

  const PLTypeRef container_;
  const OpenContainer* const parent_;
  const size_t depth_;
  std::vector<PLStringRef> keys_;
  std::vector<PLTypeRef> values_;
};

}  // namespace pl::plist
