#pragma once

#include <TevraPlatform/PLBase.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace pl {

enum class Type : uint8_t {
  Null = 1,
  Boolean,
  Number,
  String,
  Data,
  Date,
  Array,
  Dictionary,
  Set,
  Error,
  URL,
  UUID,
  HTTPMessage,
  URLConnection,
};

enum class Kind : uint8_t { Immutable, Mutable, Immortal };

/// The base of everything that a PLTypeRef points to. It must be the only base, so that the addresses agree.
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Type type() const { return type_; }
  bool isMutable() const { return isMutable_; }

  void retain() const {
    if (!isImmortal_) references_.fetch_add(1, std::memory_order_relaxed);
  }
  void release() const {
    if (isImmortal_) return;
    // A sole owner races with nobody, and is spared the atomic subtraction.
    if (references_.load(std::memory_order_acquire) == 1 || references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      destroy();
    }
  }

  /// `other` is another object of the same type.
  virtual bool equals(const Object& /*other*/) const { return false; }
  virtual size_t hash() const { return reinterpret_cast<uintptr_t>(this); }
  virtual void describe(std::string& out) const = 0;

 protected:
  constexpr explicit Object(Type type, Kind kind = Kind::Immutable)
      : type_(type), isMutable_(kind == Kind::Mutable), isImmortal_(kind == Kind::Immortal) {}
  virtual ~Object() = default;

  /// Called when the last reference has gone.
  virtual void destroy() const { delete this; }

 private:
  mutable std::atomic<uint32_t> references_ = 1;
  const Type type_;
  const bool isMutable_;
  const bool isImmortal_;
};

/// `object` as a T, whose `kType` names its type; null when it is null or something else.
template <class T>
const T* as(PLTypeRef object) {
  const auto* base = static_cast<const Object*>(object);
  return base && base->type() == T::kType ? static_cast<const T*>(base) : nullptr;
}

/// The same for an object that is about to be changed: null when it is immutable, too.
template <class T>
T* asMutable(void* object) {
  auto* base = static_cast<Object*>(object);
  return base && base->type() == T::kType && base->isMutable() ? static_cast<T*>(base) : nullptr;
}

/// Whether a caller's pointer and count can describe a run of items. An empty run needs no address.
inline bool isRun(const void* items, PLIndex count) {
  return count == 0 || (items && count > 0);
}

/// Holds an object behind an exported constant. Declared `constinit`, it is ready before any code runs, and it
/// is never destroyed.
template <class T>
union Immortal {
  template <class... Arguments>
  constexpr explicit Immortal(Arguments... arguments) : object(Kind::Immortal, arguments...) {}
  ~Immortal() {}

  T object;
};

/// Runs `work` for a C function, which may not throw: without memory the answer is NULL, 0 or false.
template <class Work>
auto unlessOutOfMemory(Work work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return decltype(work())();
  }
}

/// A new object with one reference, or null when there is no memory for it.
template <class T, class... Arguments>
T* create(Arguments&&... arguments) {
  return unlessOutOfMemory([&] { return new T(std::forward<Arguments>(arguments)...); });
}

/// Owns one reference to a Plinth object. `Pointer` is its reference type, such as PLStringRef.
template <class Pointer>
class Ref {
 public:
  Ref() = default;
  explicit Ref(Pointer object) : object_(object) { PLRetain(object_); }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(other.detach()) {}
  ~Ref() { PLRelease(object_); }

  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  static Ref adopt(Pointer object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }

  Pointer get() const { return object_; }
  Pointer operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  /// Hands the reference to the caller.
  [[nodiscard]] Pointer detach() { return std::exchange(object_, nullptr); }

 private:
  Pointer object_ = nullptr;
};

/// Takes over the result of a Create or Copy function.
template <class Pointer>
Ref<Pointer> adopt(Pointer object) {
  return Ref<Pointer>::adopt(object);
}

}  // namespace pl
