#include "platform/plinth/KeyedHash.h"

#include <unistd.h>

#include <cstdint>
#include <functional>

namespace pl {
namespace {

constexpr int kPrimeBits = 61;
constexpr uint64_t kPrime = (uint64_t{1} << kPrimeBits) - 1;

/// The most bytes whose value is always below the prime.
constexpr size_t kChunkSize = 7;

uint64_t drawKey() {
  // Where the system has no entropy to give, an address still differs from process to process.
  uint64_t key = 0;
  if (getentropy(&key, sizeof(key)) != 0) key = reinterpret_cast<uintptr_t>(&key);
  return key % kPrime;
}

uint64_t reduce(__uint128_t value) {
  const uint64_t folded = (value & kPrime) + (value >> kPrimeBits);
  return (folded & kPrime) + (folded >> kPrimeBits);
}

}  // namespace

size_t keyedHash(std::string_view bytes) {
  static const uint64_t key = drawKey();

  // The length and the chunks are the coefficients of a polynomial, which is evaluated at the key. Two different
  // polynomials agree at hardly any point.
  uint64_t value = reduce(static_cast<__uint128_t>(bytes.size()) * key);
  for (size_t offset = 0; offset < bytes.size(); offset += kChunkSize) {
    uint64_t chunk = 0;
    for (const uint8_t byte : bytes.substr(offset, kChunkSize)) chunk = chunk << 8 | byte;
    value = reduce(static_cast<__uint128_t>(value + chunk) * key);
  }
  // Similar texts give evenly spaced values, which must not end in the same bits.
  return std::hash<std::string_view>()({reinterpret_cast<const char*>(&value), sizeof(value)});
}

}  // namespace pl
