#pragma once

#include <map>

#include "foundation/TEPLRetainedPointer.h"
#include "foundation/TESemaphore.h"
#include "foundation/TESingleton.h"
#include "foundation/TETokenedObject.h"

/// Keeps objects of type `T`, a TEPLRetainable, alive and findable by token while the host owes an answer.
/// Any thread.
template <class T>
class TERecordedObject : public TETokenedObject<T> {
 public:
  /// Returns the token.
  int32_t record() {
    Registry& registry = Registry::sharedInstance();
    const TESemaphoreGuard guard(registry.lock);
    registry.objects[this->token()] = static_cast<T*>(this);
    return this->token();
  }

  /// May drop the last reference.
  void unrecord() {
    const TERef<T> releasedOutsideTheLock = static_cast<T*>(this);
    Registry& registry = Registry::sharedInstance();
    const TESemaphoreGuard guard(registry.lock);
    registry.objects.erase(this->token());
  }

  /// Null for a token that is not recorded.
  static TERef<T> lookup(int32_t token) {
    const Registry& registry = Registry::sharedInstance();
    const TESemaphoreGuard guard(registry.lock);
    const auto found = registry.objects.find(token);
    return found == registry.objects.end() ? nullptr : found->second;
  }

 private:
  struct Registry : TESingleton<Registry> {
    TESemaphoreHandle lock;
    std::map<int32_t, TERef<T>> objects;
  };
};
