#pragma once

#include <initializer_list>
#include <vector>

#include "foundation/TEValues.h"

/// A retained platform array. A null one reads as empty.
class TEArray : public TEPLRetainedPointer<PLArrayRef> {
 public:
  class Iterator {
   public:
    using value_type = PLTypeRef;
    using difference_type = PLIndex;

    Iterator() = default;
    Iterator(PLArrayRef array, PLIndex index) : array_(array), index_(index) {}

    PLTypeRef operator*() const { return PLArrayGetValueAtIndex(array_, index_); }
    Iterator& operator++() { return *this = {array_, index_ + 1}; }
    Iterator operator++(int) { return std::exchange(*this, {array_, index_ + 1}); }
    bool operator==(const Iterator&) const = default;

   private:
    PLArrayRef array_ = nullptr;
    PLIndex index_ = 0;
  };

  TEArray() = default;
  TEArray(PLArrayRef array) : TEPLRetainedPointer(array) {}
  TEArray(TEPLRetainedPointer&& array) : TEPLRetainedPointer(std::move(array)) {}

  /// Null unless `value` is an array.
  static TEArray from(PLTypeRef value) { return TECast<PLArrayRef>(value); }

  PLIndex size() const { return PLArrayGetCount(get()); }
  bool empty() const { return size() == 0; }

  /// Borrowed; null when the index is out of range.
  PLTypeRef at(PLIndex index) const { return PLArrayGetValueAtIndex(get(), index); }

  /// Compares by content.
  bool contains(PLTypeRef value) const;

  /// The elements are borrowed, and the array must not change meanwhile.
  Iterator begin() const { return {get(), 0}; }
  Iterator end() const { return {get(), size()}; }

  /// A snapshot of the elements of one type, without the others: `all<TEString>()`, `all<TEDictionary>()`.
  template <class Retained>
  std::vector<Retained> all() const {
    std::vector<Retained> elements;
    for (const PLTypeRef value : *this) {
      if (Retained element = TECast<decltype(Retained().get())>(value)) elements.push_back(std::move(element));
    }
    return elements;
  }
};

/// A retained mutable array. Like a pointer, its copies share one array. Changes to a null one are ignored.
class TEMutableArray : public TEArray {
 public:
  TEMutableArray() = default;
  TEMutableArray(PLMutableArrayRef array) : TEArray(array) {}
  TEMutableArray(TEPLRetainedPointer<PLMutableArrayRef>&& array) : TEArray(adopt(array.detach())) {}

  /// Null unless `value` is a mutable array.
  static TEMutableArray from(PLTypeRef value) { return TECast<PLMutableArrayRef>(value); }

  PLMutableArrayRef get() const { return const_cast<PLMutableArrayRef>(TEArray::get()); }

  /// Null is left out.
  void append(const TEBoxed& value) const { PLArrayAppendValue(get(), value); }
  void removeAt(PLIndex index) const { PLArrayRemoveValueAtIndex(get(), index); }
};

TEMutableArray TEPLArrayCreateMutable();

/// Null values are left out.
TEMutableArray TEPLArrayCreateWithValues(std::initializer_list<TEBoxed> values);

/// A shallow copy; an empty array for null.
TEMutableArray TEPLArrayCreateMutableCopy(const TEArray& array);

void TEPLArrayAppendArray(const TEMutableArray& destination, const TEArray& source);
