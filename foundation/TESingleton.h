#pragma once

#include <TevraPlatform/varro.h>

#include <atomic>
#include <new>

#include "foundation/TELog.h"

/// The base of a process-wide object, which is made on first use and never destroyed, not even at exit.
/// `T` keeps its constructor private and says `friend TESingleton;`.
template <class T>
class TESingleton {
 public:
  TESingleton(const TESingleton&) = delete;
  TESingleton& operator=(const TESingleton&) = delete;

  static T& sharedInstance() {
    if (!instance_.load(std::memory_order_acquire)) [[unlikely]] {
      // A constructor may log, and the host's callback may ask for this very object.
      const TELogDeferral deferral;
      varro_once_f(&once_, nullptr, createInstance);
      // The constructor has thrown, and the next use tries again.
      if (!instance_.load(std::memory_order_acquire)) throw std::bad_alloc();
    }
    return *instance_.load(std::memory_order_acquire);
  }

 protected:
  TESingleton() = default;
  ~TESingleton() { TEAssert(false, "Improper destruction of a singleton object."); }

 private:
  static void createInstance(void*) { instance_.store(new T, std::memory_order_release); }

  static inline varro_once_t once_ = 0;
  static inline std::atomic<T*> instance_ = nullptr;
};
