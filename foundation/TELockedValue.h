#pragma once

#include <functional>
#include <utility>

#include "foundation/TESemaphore.h"

/// A value that any thread may read and write. A transform, if given, is applied to what each read returns.
template <class T>
class TELockedValue {
 public:
  using Transform = T (*)(T);

  TELockedValue() = default;
  explicit TELockedValue(T value, Transform transform = nullptr) : value_(std::move(value)), transform_(transform) {}

  T get() const { return transform_ ? transform_(copy()) : copy(); }

  void set(T value) { exchange(std::move(value)); }

  /// Stores `value` and returns what was stored before, in one step.
  T exchange(T value) {
    const TESemaphoreGuard guard(lock_);
    return std::exchange(value_, std::move(value));
  }

 private:
  T copy() const {
    const TESemaphoreGuard guard(lock_);
    return value_;
  }

  T value_{};
  const Transform transform_ = nullptr;
  TESemaphoreHandle lock_;
};

/// A host callback together with its context; empty while none is installed.
template <class Signature>
using TECallbackHolder = TELockedValue<std::function<Signature>>;

/// Binds a host callback to the context that it takes first. A NULL callback gives an empty function.
template <class Result, class... Args>
std::function<Result(Args...)> TEBindContext(Result (*callback)(void*, Args...), void* context) {
  if (!callback) return nullptr;
  return [callback, context](Args... args) { return callback(context, args...); };
}
