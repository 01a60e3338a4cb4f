#include "platform/plinth/HashTable.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/plinth/String.h"

namespace pl {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr size_t kFirstCapacity = 4;
constexpr size_t kMaxEntriesWithoutBuckets = 8;

uint32_t hashOf(PLTypeRef key) {
  // Nearly every key is a string, whose hash needs no virtual call and no stirring.
  if (const auto* string = as<PLString>(key)) return static_cast<uint32_t>(string->hash());

  // Addresses and counts differ in few bits, which the multiplication spreads over the upper half.
  constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15;
  return static_cast<uint32_t>(PLHash(key) * kGoldenRatio >> std::numeric_limits<uint32_t>::digits);
}

/// A reference to the key, or to a copy if it is a string that could change under the table.
Ref<PLTypeRef> keep(PLTypeRef key) {
  const auto* string = as<PLString>(key);
  if (!string || !string->isMutable()) return Ref(key);
  auto copy = adopt<PLTypeRef>(PLStringCreateCopy(string));
  if (!copy) throw std::bad_alloc();
  return copy;
}

}  // namespace

const HashTable::Entry* HashTable::find(PLTypeRef key) const {
  const uint32_t index = indexOf(key, hashOf(key));
  return index == kNone ? nullptr : &entries_[index];
}

void HashTable::set(PLTypeRef key, PLTypeRef value) {
  const uint32_t hash = hashOf(key);
  if (const uint32_t index = indexOf(key, hash); index != kNone) {
    entries_[index].value = Ref(value);
    return;
  }

  if (entries_.capacity() == 0) reserve(kFirstCapacity);
  if (size() >= std::max(kMaxEntriesWithoutBuckets, buckets_.size() / 2)) growBuckets();
  entries_.push_back({keep(key), Ref(value), hash, kNone});
  link(size() - 1);
}

void HashTable::remove(PLTypeRef key) {
  const uint32_t index = indexOf(key, hashOf(key));
  if (index == kNone) return;

  // Released only once the table is whole again, since the entry may be what keeps the table alive.
  const Entry removed = std::move(entries_[index]);
  unlink(index);
  if (const uint32_t last = size() - 1; index != last) {
    unlink(last);
    entries_[index] = std::move(entries_[last]);
    link(index);
  }
  entries_.pop_back();
}

uint32_t HashTable::indexOf(PLTypeRef key, uint32_t hash) const {
  const auto matches = [&](const Entry& entry) {
    return entry.hash == hash && (entry.key.get() == key || PLEqual(entry.key.get(), key));
  };
  if (buckets_.empty()) {
    const auto found = std::ranges::find_if(entries_, matches);
    return found == entries_.end() ? kNone : found - entries_.begin();
  }
  uint32_t index = buckets_[bucketOf(hash)];
  while (index != kNone && !matches(entries_[index])) index = entries_[index].nextInBucket;
  return index;
}

void HashTable::growBuckets() {
  buckets_ = std::vector(2 * std::bit_ceil(std::max(entries_.capacity(), size() + 1)), kNone);
  for (uint32_t index = 0; index < size(); ++index) link(index);
}

void HashTable::link(uint32_t index) {
  if (buckets_.empty()) return;
  Entry& entry = entries_[index];
  entry.nextInBucket = std::exchange(buckets_[bucketOf(entry.hash)], index);
}

void HashTable::unlink(uint32_t index) {
  if (buckets_.empty()) return;
  uint32_t* slot = &buckets_[bucketOf(entries_[index].hash)];
  while (*slot != index) slot = &entries_[*slot].nextInBucket;
  *slot = entries_[index].nextInBucket;
}

}  // namespace pl
