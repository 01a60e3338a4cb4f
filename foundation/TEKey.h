#pragma once

#include <TevraPlatform/PLString.h>

#include <atomic>

/// A constant platform string with a name, which costs nothing until it is first used:
///
///     namespace keys {
///     inline constinit const TEKey adType{"adType"};
///     }
class TEKey {
 public:
  constexpr explicit TEKey(const char* text) : text_(text) {}

  PLStringRef get() const {
    PLStringRef string = string_.load(std::memory_order_acquire);
    if (!string) {
      string = PLStringMakeConstant(text_);
      string_.store(string, std::memory_order_release);
    }
    return string;
  }
  operator PLStringRef() const { return get(); }

 private:
  const char* const text_;
  mutable std::atomic<PLStringRef> string_ = nullptr;
};
