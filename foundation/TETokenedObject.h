#pragma once

#include <atomic>
#include <cstdint>

/// Numbers the objects of type `T` from 1, so that the host can name one in a later call.
template <class T>
class TETokenedObject {
 public:
  int32_t token() const { return token_; }

 private:
  static inline std::atomic<int32_t> nextToken_ = 1;

  const int32_t token_ = nextToken_.fetch_add(1, std::memory_order_relaxed);
};
