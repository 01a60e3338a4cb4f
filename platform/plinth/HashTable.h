#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/plinth/Object.h"

namespace pl {

/// The entries of a dictionary or a set, side by side in the order of insertion. A small table is searched from
/// the front; a larger one chains its entries into buckets. Keys are never null.
class HashTable {
 public:
  struct Entry {
    Ref<PLTypeRef> key;
    Ref<PLTypeRef> value;
    uint32_t hash;
    uint32_t nextInBucket;
  };

  std::span<const Entry> entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

  const Entry* find(PLTypeRef key) const;

  void reserve(size_t capacity) { entries_.reserve(capacity); }

  /// Adds an entry, or replaces the value of the one that has an equal key.
  void set(PLTypeRef key, PLTypeRef value);

  /// The last entry takes the place of the one removed.
  void remove(PLTypeRef key);

 private:
  uint32_t indexOf(PLTypeRef key, uint32_t hash) const;
  size_t bucketOf(uint32_t hash) const { return hash & (buckets_.size() - 1); }
  void growBuckets();
  void link(uint32_t index);
  void unlink(uint32_t index);

  std::vector<Entry> entries_;
  std::vector<uint32_t> buckets_;  ///< The first entry of each; their number is zero or a power of two.
};

}  // namespace pl
