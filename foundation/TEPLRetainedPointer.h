#pragma once

#include <TevraPlatform/PLBase.h>

#include <concepts>
#include <type_traits>
#include <utility>

#include "foundation/TEPLRetainable.h"

struct PLHTTPMessage;
struct PLURLConnection;

template <class T, class... Types>
inline constexpr bool kTEIsOneOf = (std::is_same_v<std::remove_const_t<T>, Types> || ...);

/// A reference to a platform object. The types are listed so that neither a host's `void*` context nor a class
/// of the library that is only forward-declared can be taken for one.
template <class Pointer>
concept TEPlatformPointer = std::is_same_v<Pointer, PLTypeRef> ||
    (std::is_pointer_v<Pointer>&&
         kTEIsOneOf<std::remove_pointer_t<Pointer>, PLArray, PLBoolean, PLData, PLDate, PLDictionary, PLError,
                    PLHTTPMessage, PLNull, PLNumber, PLSet, PLString, PLURL, PLURLConnection, PLUUID>);

/// Owns one reference to a platform object or a TEPLRetainable. `Pointer` is the raw pointer's type.
///
/// It converts to the raw pointer, which is borrowed, so `==` compares addresses: use PLEqual for content.
/// Making one from a raw pointer retains; for the result of a Create or Copy function use TEAdopt.
template <class Pointer>
class TEPLRetainedPointer {
 public:
  TEPLRetainedPointer() = default;
  TEPLRetainedPointer(Pointer object) : object_(object) {
    if (object) retain(object);
  }
  TEPLRetainedPointer(const TEPLRetainedPointer& other) : TEPLRetainedPointer(other.get()) {}
  TEPLRetainedPointer(TEPLRetainedPointer&& other) noexcept : object_(other.detach()) {}

  template <std::convertible_to<Pointer> Other>
  TEPLRetainedPointer(const TEPLRetainedPointer<Other>& other) : TEPLRetainedPointer(other.get()) {}
  template <std::convertible_to<Pointer> Other>
  TEPLRetainedPointer(TEPLRetainedPointer<Other>&& other) noexcept : object_(other.detach()) {}

  ~TEPLRetainedPointer() {
    if (object_) release(object_);
  }

  TEPLRetainedPointer& operator=(TEPLRetainedPointer other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  static TEPLRetainedPointer adopt(Pointer object) {
    TEPLRetainedPointer adopted;
    adopted.object_ = object;
    return adopted;
  }

  Pointer get() const { return object_; }
  operator Pointer() const { return object_; }
  Pointer operator->() const { return object_; }

  /// Hands the reference to the caller, as an exported Create or Copy function must.
  [[nodiscard]] Pointer detach() { return std::exchange(object_, nullptr); }

  /// Empties the pointer, and gives the slot for a C function that returns a reference through an argument.
  Pointer* out() {
    *this = TEPLRetainedPointer();
    return &object_;
  }

 private:
  static void retain(const TEPLRetainable* object) { object->retain(); }
  static void release(const TEPLRetainable* object) { object->release(); }
  static void retain(PLTypeRef object) requires TEPlatformPointer<Pointer> { PLRetain(object); }
  static void release(PLTypeRef object) requires TEPlatformPointer<Pointer> { PLRelease(object); }

  Pointer object_ = nullptr;
};

template <class Pointer>
TEPLRetainedPointer<Pointer> TEAdopt(Pointer object) {
  return TEPLRetainedPointer<Pointer>::adopt(object);
}

/// An owning pointer to one of the library's own objects.
template <class T>
using TERef = TEPLRetainedPointer<T*>;

template <class T, class... Args>
TERef<T> TEMake(Args&&... args) {
  return TEAdopt(new T(std::forward<Args>(args)...));
}

/// A reference to an object that the caller does not own, or null when that is already being destroyed.
/// The object's destructor must wait for the caller, by a lock or by removing an observer.
template <class T>
TERef<T> TERetainIfAlive(T* object) {
  return TEAdopt(object && object->tryRetain() ? object : nullptr);
}

using TEValue = TEPLRetainedPointer<PLTypeRef>;
using TEString = TEPLRetainedPointer<PLStringRef>;
using TEData = TEPLRetainedPointer<PLDataRef>;
using TENumber = TEPLRetainedPointer<PLNumberRef>;
using TEURL = TEPLRetainedPointer<PLURLRef>;
using TEError = TEPLRetainedPointer<PLErrorRef>;
