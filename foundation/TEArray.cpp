#include "foundation/TEArray.h"

#include <algorithm>

bool TEArray::contains(PLTypeRef value) const {
  return std::any_of(begin(), end(), [&](PLTypeRef element) { return PLEqual(element, value); });
}

TEMutableArray TEPLArrayCreateMutable() {
  return TEAdopt(PLArrayCreateMutable());
}

TEMutableArray TEPLArrayCreateWithValues(std::initializer_list<TEBoxed> values) {
  TEMutableArray array = TEPLArrayCreateMutable();
  for (const TEBoxed& value : values) array.append(value);
  return array;
}

TEMutableArray TEPLArrayCreateMutableCopy(const TEArray& array) {
  if (!array) return TEPLArrayCreateMutable();
  return TEAdopt(PLArrayCreateMutableCopy(array));
}

void TEPLArrayAppendArray(const TEMutableArray& destination, const TEArray& source) {
  for (const PLTypeRef value : source) destination.append(value);
}
