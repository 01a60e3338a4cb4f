#pragma once

#include <atomic>
#include <cstdint>

/// The base of every reference-counted object of the library. Make one with TEMake and hold it in a TERef.
class TEPLRetainable {
 public:
  TEPLRetainable(const TEPLRetainable&) = delete;
  TEPLRetainable& operator=(const TEPLRetainable&) = delete;

  void retain() const;

  /// The last release deletes the object, on the caller's thread.
  void release() const;

  /// Retains the object unless its last reference is already gone. See TERetainIfAlive.
  [[nodiscard]] bool tryRetain() const;

 protected:
  /// A count that has reached this stays there, and the object is never deleted.
  static constexpr uint32_t kSaturated = UINT32_MAX;

  explicit TEPLRetainable(uint32_t retainCount = 1) : retainCount_(retainCount) {}
  virtual ~TEPLRetainable() = default;

 private:
  mutable std::atomic<uint32_t> retainCount_;
};
