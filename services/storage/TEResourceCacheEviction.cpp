// How resources leave the cache, and the byte counts that decide when they must.
#include <algorithm>

#include "services/storage/TEResourceCache.h"
#include "services/upcalls.h"

namespace {

PLStringRef metricName(TEResourceCacheEvictionReason reason) {
  using enum TEResourceCacheEvictionReason;
  // Without a default case the compiler can warn about an enumerator that is not handled. The
  // return below the switch is reached only by a value outside the enumeration.
  switch (reason) {
    case Expired:
      return PLSTR("resource-cache.evicted.expired");
    case Replaced:
      return PLSTR("resource-cache.evicted.replaced");
    case OutOfSpace:
      return PLSTR("resource-cache.evicted.out-of-space");
    case ClientRequest:
      return PLSTR("resource-cache.evicted.client-request");
    case ServerRequest:
      return PLSTR("resource-cache.evicted.server-request");
    case StorageError:
      return PLSTR("resource-cache.evicted.storage-error");
  }
  return PLSTR("resource-cache.evicted.bad-reason");
}

void reportEviction(const TECachedResource& resource, TEResourceCacheEvictionReason reason) {
  upcalls::reportDistributionMetric(PLSTR("resource-cache.access-count"), resource.accessCount.value_or(0));
  upcalls::reportScalarMetric(metricName(reason), 1);

  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  // A missing time leaves its metric out, where a zero would distort the distribution.
  if (resource.creationTime) {
    upcalls::reportDistributionMetric(PLSTR("resource-cache.age"), now - *resource.creationTime);
  }
  if (resource.lastAccessTime) {
    upcalls::reportDistributionMetric(PLSTR("resource-cache.last-access-interval"), now - *resource.lastAccessTime);
  }
}

bool isAny(const TECachedResource&) {
  return true;
}

// Dropping such a memory copy loses nothing, as the file can be read back. A resource still
// waiting for its disk write does not qualify, since memory holds its only copy.
bool hasSpareMemoryCopy(const TECachedResource& resource) {
  return resource.isInMemory() && resource.isOnDisk();
}

}  // namespace

// Pending disk writes stay in their map. Their answers later find no matching resource in the
// index and complete with false. Both counts must end at 0, because each eviction subtracts what
// was added for the resource.
void TEResourceCache::clear() {
  evictAll(isAny, Reason::ClientRequest);
  saveIndex();
  TEAssert(currentMemoryBytes_ == 0, "Current memory is not 0 after clearing the cache.");
  TEAssert(currentDiskBytes_ == 0, "Current disk is not 0 after clearing the cache.");
}

void TEResourceCache::evictURLs(PLArrayRef urls) {
  if (!urls) return;
  for (const TEString& url : TEArray(urls).all<TEString>()) {
    const auto key = TEPLStringToStdString(url);
    const auto position = key ? index_.find(*key) : index_.end();
    // The index is saved once after the loop, not for each URL. A URL that is unknown or listed
    // twice is passed over.
    if (position != index_.end()) evictWithoutSaving(position, Reason::ServerRequest);
  }
  saveIndex();
}

void TEResourceCache::evictAdIdentifiers(PLArrayRef adIdentifiers) {
  if (!adIdentifiers) return;
  const TEArray named = adIdentifiers;
  evictAll([&](const TECachedResource& resource) { return named.contains(resource.adIdentifier); },
           Reason::ServerRequest);
  saveIndex();
}

void TEResourceCache::evictExpiredEntries() {
  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  const auto isExpired = [now](const TECachedResource& resource) { return now > resource.expirationDate; };
  // The index file is written only if something was evicted, so calling this often costs little.
  if (evictAll(isExpired, Reason::Expired) > 0) saveIndex();
}

size_t TEResourceCache::evictAll(const Filter& filter, Reason reason) {
  // The victims are collected before any is erased. Erasing from a std::map invalidates only the
  // erased position, so the others in the list remain usable.
  const std::vector<Position> victims = select(filter);
  for (const auto victim : victims) evictWithoutSaving(victim, reason);
  return victims.size();
}

void TEResourceCache::evictEntry(Position position, Reason reason) {
  evictWithoutSaving(position, reason);
  saveIndex();
}

void TEResourceCache::evictWithoutSaving(Position position, Reason reason) {
  // Both names refer into the map's element, so the erasure has to come last. A resource of 300
  // bytes held in memory and on disk takes 300 off each count.
  const auto& [key, resource] = *position;
  if (resource.isOnDisk()) {
    PLURLDestroyResource(resource.fileURL, nullptr);
    removeDiskBytes(resource.length);
  }
  if (resource.isInMemory()) removeMemoryBytes(resource.length);

  reportEviction(resource, reason);
  if (reason == Reason::OutOfSpace) rememberEvictionForSpace(key);
  index_.erase(position);
}

void TEResourceCache::rememberEvictionForSpace(const std::string& key) {
  // Removing the key first keeps the list free of duplicates and moves the key to the newest end.
  // With 1000 keys remembered, a new one makes 1001 and the oldest is dropped.
  std::erase(evictedForSpace_, key);
  evictedForSpace_.push_back(key);
  if (evictedForSpace_.size() > kMaximumRememberedEvictions) evictedForSpace_.pop_front();
}

// Frees memory in three stages, from the least loss to the greatest: expired resources, then
// memory copies that also exist on disk, then whole resources. With a limit of 10, 9 in use and 3
// requested, 12 exceeds 10, so at least 2 must go.
void TEResourceCache::ensureFreeMemory(PLIndex bytes, PLStringRef adIdentifier) {
  if (!TEAssert(bytes <= maximumMemoryBytes_, "Attempted to ensure more free memory than the maximum allowed.")) return;
  const auto fits = [&] { return currentMemoryBytes_ + bytes <= maximumMemoryBytes_; };
  if (fits()) return;

  evictExpiredEntries();
  while (!fits()) {
    const std::vector<Position> candidates = select(hasSpareMemoryCopy);
    if (candidates.empty()) break;
    // No ad is given preference here, because the resource itself stays in the cache.
    dropMemoryCopy(pickVictim(candidates, nullptr)->second);
  }
  // Nothing needs saving at this point: dropping memory copies does not alter the index file, and
  // the expiry has saved its own changes.
  if (fits()) return;

  // With an empty index the count should be 0, and the bytes would fit by the check at the top.
  // The assertion ends the loop if the count has drifted from the index.
  while (!fits() && TEAssert(!index_.empty(), "Insufficient free memory but no cache entries.")) {
    evictWithoutSaving(pickVictim(select(isAny), adIdentifier), Reason::OutOfSpace);
  }
  saveIndex();
}

void TEResourceCache::ensureFreeDisk(PLIndex bytes, PLStringRef adIdentifier) {
  if (!TEAssert(bytes <= maximumDiskBytes_, "Attempted to ensure more free disk than the maximum allowed.")) return;
  while (currentDiskBytes_ + bytes > maximumDiskBytes_) {
    // The candidates are selected anew in each round, as the eviction below invalidates the
    // position of its victim.
    const std::vector<Position> candidates = select(&TECachedResource::isOnDisk);
    if (!TEAssert(!candidates.empty(), "No entries on disk but but _currentDiskBytes is nonzero.")) return;
    upcalls::reportScalarMetric(PLSTR("resource-cache.evicted"), 1);
    evictEntry(pickVictim(candidates, adIdentifier), Reason::OutOfSpace);
  }
}

std::vector<TEResourceCache::Position> TEResourceCache::select(const Filter& filter) {
  std::vector<Position> selected;
  for (auto position = index_.begin(); position != index_.end(); ++position) {
    if (filter(position->second)) selected.push_back(position);
  }
  return selected;
}

TEResourceCache::Position TEResourceCache::pickVictim(const std::vector<Position>& candidates,
                                                      PLStringRef adIdentifier) {
  // The candidates must not be empty, or this would divide by zero.
  const size_t start = random_() % candidates.size();
  if (!adIdentifier) return candidates[start];

  // An ad's resources are of use only together, so one does not push out another if that can be helped.
  for (size_t step = 0; step < candidates.size(); ++step) {
    // The search runs from the random start around the end of the list: with 4 candidates and a
    // start of 2, it looks at 2, 3, 0 and 1.
    const auto candidate = candidates[(start + step) % candidates.size()];
    if (!PLEqual(candidate->second.adIdentifier, adIdentifier)) return candidate;
  }
  TELog(TELogCategory::ResourceCache,
        "Evicting a cache entry for the same identifier (%@) as a current storage attempt!", adIdentifier);
  // All candidates belong to the same ad, and the space is needed all the same.
  return candidates[start];
}

void TEResourceCache::addMemoryBytes(PLIndex bytes) {
  currentMemoryBytes_ += bytes;
  // Callers make room beforehand, so this is a fallback, for instance when the limit has been
  // lowered since a resource was stored. It cannot recurse, as ensureFreeMemory only ever
  // subtracts bytes.
  if (!TEAssert(currentMemoryBytes_ <= maximumMemoryBytes_, "Exceeded maximum memory.")) ensureFreeMemory(0, nullptr);
}

void TEResourceCache::addDiskBytes(PLIndex bytes) {
  currentDiskBytes_ += bytes;
  if (!TEAssert(currentDiskBytes_ <= maximumDiskBytes_, "Exceeded maximum disk.")) ensureFreeDisk(0, nullptr);
}

void TEResourceCache::removeMemoryBytes(PLIndex bytes) {
  TEAssert(bytes <= currentMemoryBytes_, "Attempt to free more memory than is currently in use.");
  // The subtraction is clamped so that the count cannot become negative: taking 5 from 3 leaves 0.
  currentMemoryBytes_ -= std::min(bytes, currentMemoryBytes_);
}

void TEResourceCache::removeDiskBytes(PLIndex bytes) {
  TEAssert(bytes <= currentDiskBytes_, "Attempt to free more disk than is currently in use.");
  currentDiskBytes_ -= std::min(bytes, currentDiskBytes_);
}

// The resource must hold its data when this is called, or its length would be subtracted a second
// time.
void TEResourceCache::dropMemoryCopy(TECachedResource& resource) {
  resource.data = nullptr;
  removeMemoryBytes(resource.length);
}
