#include "foundation/TESet.h"

TEMutableSet TEPLSetCreateMutable(const TEArray& values) {
  TEMutableSet set = TEAdopt(PLSetCreateMutable()).get();
  for (const PLTypeRef value : values) set.add(value);
  return set;
}

TEMutableArray TEPLSetCopyAsArray(PLSetRef set) {
  std::vector<PLTypeRef> values(PLSetGetCount(set));
  PLSetGetValues(set, values.data());
  TEMutableArray array = TEPLArrayCreateMutable();
  for (const PLTypeRef value : values) array.append(value);
  return array;
}
