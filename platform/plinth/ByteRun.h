#pragma once

#include <atomic>
#include <new>
#include <string_view>

#include "platform/plinth/KeyedHash.h"
#include "platform/plinth/Object.h"

namespace pl {

/// What strings and data share: a run of bytes, followed by a zero, that decides their equality and their hash.
class ByteRun : public Object {
 public:
  /// A new immutable T in a single allocation, with a copy of the bytes behind it. Null without memory.
  template <class T, class... Arguments>
  static const T* createInline(Kind kind, std::string_view bytes, Arguments... arguments) {
    void* memory = ::operator new(sizeof(T) + bytes.size() + 1, std::nothrow);
    if (!memory) return nullptr;
    char* copy = static_cast<char*>(memory) + sizeof(T);
    copy[bytes.copy(copy, bytes.size())] = '\0';
    return new (memory) T(kind, std::string_view(copy, bytes.size()), arguments...);
  }

  std::string_view bytes() const { return bytes_; }

  bool equals(const Object& other) const final { return bytes_ == static_cast<const ByteRun&>(other).bytes_; }

  size_t hash() const final {
    // Readers that race here all store the same value.
    size_t hash = hash_.load(std::memory_order_relaxed);
    if (hash == kNotHashed) {
      hash = keyedHash(bytes_);
      hash_.store(hash, std::memory_order_relaxed);
    }
    return hash;
  }

 protected:
  constexpr ByteRun(Type type, Kind kind, std::string_view bytes) : Object(type, kind), bytes_(bytes) {}

  void setBytes(std::string_view bytes) {
    bytes_ = bytes;
    hash_.store(kNotHashed, std::memory_order_relaxed);
  }

 private:
  static constexpr size_t kNotHashed = 0;

  // `delete` would tell the allocator a size that leaves out the inline bytes.
  void destroy() const final {
    void* memory = const_cast<ByteRun*>(this);
    this->~ByteRun();
    ::operator delete(memory);
  }

  std::string_view bytes_;
  mutable std::atomic<size_t> hash_ = kNotHashed;
};

}  // namespace pl
