#include "foundation/TEPLRetainable.h"

#include "foundation/TELog.h"

void TEPLRetainable::retain() const {
  uint32_t count = retainCount_.load(std::memory_order_relaxed);
  while (count != kSaturated && !retainCount_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
  }
}

bool TEPLRetainable::tryRetain() const {
  uint32_t count = retainCount_.load(std::memory_order_relaxed);
  do {
    if (count == 0) return false;
  } while (count != kSaturated && !retainCount_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
  return true;
}

void TEPLRetainable::release() const {
  uint32_t count = retainCount_.load(std::memory_order_relaxed);
  do {
    if (!TEAssert(count != 0, "Attempt to release object with 0 retain count.") || count == kSaturated) return;
  } while (!retainCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
  if (count == 1) delete this;
}
