#pragma once

#include "foundation/TEArray.h"

/// A retained mutable set. Like a pointer, its copies share one set. A null one reads as empty.
class TEMutableSet : public TEPLRetainedPointer<PLMutableSetRef> {
 public:
  using TEPLRetainedPointer::TEPLRetainedPointer;

  PLIndex size() const { return PLSetGetCount(get()); }
  bool contains(PLTypeRef value) const { return PLSetContainsValue(get(), value); }
  void add(const TEBoxed& value) const { PLSetAddValue(get(), value); }
  void remove(PLTypeRef value) const { PLSetRemoveValue(get(), value); }
};

TEMutableSet TEPLSetCreateMutable(const TEArray& values = {});

TEMutableArray TEPLSetCopyAsArray(PLSetRef set);
