#pragma once

#include <TevraPlatform/varro.h>

/// A semaphore that serves as a mutex. Lock it with a TESemaphoreGuard, and never call the host while it is held.
class TESemaphoreHandle {
 public:
  TESemaphoreHandle() = default;
  TESemaphoreHandle(const TESemaphoreHandle&) = delete;
  TESemaphoreHandle& operator=(const TESemaphoreHandle&) = delete;
  ~TESemaphoreHandle() { varro_release(semaphore_); }

 private:
  friend class TESemaphoreGuard;

  const varro_semaphore_t semaphore_ = varro_semaphore_create(1);
};

class [[nodiscard]] TESemaphoreGuard {
 public:
  explicit TESemaphoreGuard(const TESemaphoreHandle& handle) : semaphore_(handle.semaphore_) {
    varro_semaphore_wait(semaphore_);
  }
  TESemaphoreGuard(const TESemaphoreGuard&) = delete;
  TESemaphoreGuard& operator=(const TESemaphoreGuard&) = delete;
  ~TESemaphoreGuard() { varro_semaphore_signal(semaphore_); }

 private:
  const varro_semaphore_t semaphore_;
};
