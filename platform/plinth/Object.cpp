#include "platform/plinth/Object.h"

PLTypeRef PLRetain(PLTypeRef object) {
  if (object) static_cast<const pl::Object*>(object)->retain();
  return object;
}

void PLRelease(PLTypeRef object) {
  if (object) static_cast<const pl::Object*>(object)->release();
}
