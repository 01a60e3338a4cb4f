#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/TEDispatch.h"
#include "foundation/TESingleton.h"
#include "services/storage/TEResourceCacheDirectory.h"
#include "services/storage/TEResourceCacheEntry.h"

enum class TEResourceCacheEvictionReason { Expired, Replaced, OutOfSpace, ClientRequest, ServerRequest, StorageError };

/// Keeps the files of ads for the host, by URL, in memory and on disk, and evicts at random when it is full.
/// Everything runs on the cache's serial queue, which waits for no other:
///
///     TEDispatchAsyncMemberCall(TEResourceCache::sharedInstance(), &TEResourceCache::evictURLs, urls);
class TEResourceCache final : public TESerialDispatchTarget, public TESingleton<TEResourceCache> {
 public:
  void configureLimits(PLIndex entryBytes, PLIndex memoryBytes, PLIndex diskBytes);

  /// Clears the cache, then takes over what the directory's index file lists. Null means memory only.
  void configureCacheDirectory(PLURLRef directory);

  void setDiskSpaceRequestHandler(TEResourceCacheEntry::DiskSpaceHandler handler);

  void setData(TEResourceCacheEntry* entry);
  void diskSpaceRequestAnswered(PLIndex requestNumber, bool granted);

  /// Null on a miss.
  TEDictionary copyCachedData(PLURLRef url);

  /// See TEResourceCacheCopyEntriesDescription.
  TEArray copyEntriesDescription() const;

  void clear();

  /// Both take an array of strings, or null. The URLs must be spelled as `copyEntriesDescription` gives them.
  void evictURLs(PLArrayRef urls);
  void evictAdIdentifiers(PLArrayRef adIdentifiers);

 private:
  friend TESingleton;

  using Reason = TEResourceCacheEvictionReason;
  using Position = TEResourceCacheIndex::iterator;
  using Filter = std::function<bool(const TECachedResource&)>;

  static constexpr PLIndex kMebibyte = 1 << 20;
  static constexpr PLIndex kDefaultMaximumDiskBytes = 10 * kMebibyte;
  static constexpr size_t kMaximumRememberedEvictions = 1000;

  TEResourceCache() : TESerialDispatchTarget("tevrakit.resourcecache") {}

  bool writeToDisk(const TEResourceCacheEntry& entry, bool granted);
  TEDictionary serve(const std::string& key);

  /// Null if the resource has been evicted instead.
  TEData readBack(const std::string& key);
  void saveIndex() const;

  void evictEntry(Position position, Reason reason);
  void evictWithoutSaving(Position position, Reason reason);
  void rememberEvictionForSpace(const std::string& key);
  size_t evictAll(const Filter& filter, Reason reason);
  void evictExpiredEntries();
  void ensureFreeMemory(PLIndex bytes, PLStringRef adIdentifier);
  void ensureFreeDisk(PLIndex bytes, PLStringRef adIdentifier);
  std::vector<Position> select(const Filter& filter);
  Position pickVictim(const std::vector<Position>& candidates, PLStringRef adIdentifier);

  void addMemoryBytes(PLIndex bytes);
  void addDiskBytes(PLIndex bytes);
  void removeMemoryBytes(PLIndex bytes);
  void removeDiskBytes(PLIndex bytes);
  void dropMemoryCopy(TECachedResource& resource);

  std::optional<TEResourceCacheDirectory> directory_;
  TEResourceCacheIndex index_;

  /// The keys that were last evicted for space and have not been written to disk again since, oldest first.
  /// They serve only a metric, so not all need be remembered.
  std::deque<std::string> evictedForSpace_;

  PLIndex maximumEntryBytes_ = kMebibyte;
  PLIndex maximumMemoryBytes_ = 10 * kMebibyte;
  PLIndex maximumDiskBytes_ = kDefaultMaximumDiskBytes;
  PLIndex currentMemoryBytes_ = 0;
  PLIndex currentDiskBytes_ = 0;

  TEResourceCacheEntry::DiskSpaceHandler diskSpaceHandler_;
  int32_t nextRequestNumber_ = 1;
  std::map<PLIndex, TERef<TEResourceCacheEntry>> pendingDiskWrites_;
  std::minstd_rand random_;
};

/// The cached resources as ResourceCacheEntry dictionaries for an ad batch request; null if there are none.
/// Waits for the cache's queue.
inline TEArray TEResourceCacheCopyEntriesDescription() {
  return TEDispatchSyncMemberCall(TEResourceCache::sharedInstance(), &TEResourceCache::copyEntriesDescription);
}
