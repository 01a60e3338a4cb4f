/*
 * Stores and looks up resources by normalized URL. A store puts the resource in memory first. If
 * there is a directory, it then waits under a request number for the disk space answer, and only
 * after that is the file written and the index saved. A lookup serves only what is already on
 * disk, and reads the file back into memory if the memory copy has been dropped. The byte counts
 * must change together with a resource's data and file URL, because an eviction subtracts
 * according to what the resource still holds.
 */
#include "services/storage/TEResourceCache.h"

#include <algorithm>

#include "foundation/TEURLNormalization.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/upcalls.h"

namespace {

// URLs that normalize to the same string share one resource.
std::optional<std::string> resourceKey(PLURLRef url) {
  return TEPLStringToStdString(TEPLURLCopyNormalizedString(url));
}

}  // namespace

void TEResourceCache::configureLimits(PLIndex entryBytes, PLIndex memoryBytes, PLIndex diskBytes) {
  // The order matters, as each limit is capped by the one before it. With 20 MiB asked for memory
  // and 0 for disk, disk becomes 10 MiB and memory is cut to 10 MiB. An entry that passes its own
  // limit therefore also fits the other two.
  maximumDiskBytes_ = diskBytes > 0 ? diskBytes : kDefaultMaximumDiskBytes;
  maximumMemoryBytes_ = std::min(memoryBytes, maximumDiskBytes_);
  maximumEntryBytes_ = std::min({entryBytes, maximumMemoryBytes_, TECachedResource::kMaximumLength});
  // Asking for zero bytes only evicts down to the new limits.
  ensureFreeMemory(0, nullptr);
  ensureFreeDisk(0, nullptr);
}

void TEResourceCache::configureCacheDirectory(PLURLRef directory) {
  // This must run while the former directory is still set, or its index file would go on listing
  // files that have just been deleted.
  clear();
  directory_.reset();
  if (!directory) return;

  index_ = directory_.emplace(directory).readIndex();
  // The lengths must be counted before the expired resources go, since evicting those subtracts
  // them again.
  for (const auto& [key, resource] : index_) currentDiskBytes_ += resource.length;
  evictExpiredEntries();
  // The eviction above saves only if it removed something. This also drops from the file the
  // entries that were rejected on reading.
  saveIndex();
}

void TEResourceCache::setDiskSpaceRequestHandler(TEResourceCacheEntry::DiskSpaceHandler handler) {
  diskSpaceHandler_ = std::move(handler);
}

void TEResourceCache::setData(TEResourceCacheEntry* entry) {
  const auto key = resourceKey(entry->url());
  if (!key) return entry->callCompletion(false);

  TECachedResource resource = entry->resource();
  // The former resource goes before the new one is checked, so a rejected replacement still
  // removes it. Null data thus serves as a request to remove the URL.
  if (const auto former = index_.find(*key); former != index_.end()) {
    evictEntry(former, resource.data ? Reason::Replaced : Reason::ClientRequest);
  }
  if (!resource.data || resource.length > maximumEntryBytes_ || (resource.isDiskOnly && !directory_)) {
    return entry->callCompletion(false);
  }

  // Room is made before the bytes are counted, so that the count does not pass its limit.
  ensureFreeMemory(resource.length, resource.adIdentifier);
  addMemoryBytes(resource.length);
  resource.creationTime = PLAbsoluteTimeGetCurrent();
  index_.emplace(*key, std::move(resource));
  if (!directory_) return entry->callCompletion(true);

  const int32_t requestNumber = nextRequestNumber_++;
  // The map's reference keeps the entry alive until the answer arrives.
  pendingDiskWrites_[requestNumber] = entry;
  if (diskSpaceHandler_) {
    entry->requestDiskSpace(diskSpaceHandler_, requestNumber);
  } else {
    diskSpaceRequestAnswered(requestNumber, true);
  }
}

void TEResourceCache::diskSpaceRequestAnswered(PLIndex requestNumber, bool granted) {
  // Taking the request out of the map first means that a second answer with the same number finds
  // nothing, and the completion is called once at most.
  if (const auto pending = pendingDiskWrites_.extract(requestNumber)) {
    const TEResourceCacheEntry& entry = *pending.mapped();
    entry.callCompletion(writeToDisk(entry, granted));
  }
}

bool TEResourceCache::writeToDisk(const TEResourceCacheEntry& entry, bool granted) {
  // The resource may have been evicted or replaced while the host was being asked.
  const auto position = index_.find(resourceKey(entry.url()).value_or(""));
  // If a URL is stored twice before the first answer, the index holds the second UUID. The first
  // request then ends with false and leaves the newer resource alone.
  if (!directory_ || position == index_.end() || position->second.uuid != entry.resource().uuid) return false;
  // These references survive the evictions below, as erasing from a std::map leaves its other
  // elements in place.
  auto& [key, resource] = *position;

  if (!granted) {
    evictEntry(position, Reason::OutOfSpace);
    return false;
  }
  const TEURL file = directory_->fileURLForEntry(resource.uuid, entry.url());
  if (!PLURLWriteDataAndPropertiesToResource(file, resource.data, nullptr)) {
    // The resource has no file URL yet, so this eviction subtracts only its memory bytes.
    evictEntry(position, Reason::StorageError);
    return false;
  }

  // Until it has its file URL, the resource cannot be evicted to make room for itself.
  ensureFreeDisk(resource.length, resource.adIdentifier);
  addDiskBytes(resource.length);
  resource.fileURL = file;
  if (resource.isDiskOnly) dropMemoryCopy(resource);
  // This has to follow the setting of the file URL, because the index file lists only resources
  // that are on disk.
  saveIndex();

  upcalls::reportScalarMetric(PLSTR("resource-cache.stored"), 1);
  std::erase(evictedForSpace_, key);
  return true;
}

TEDictionary TEResourceCache::copyCachedData(PLURLRef url) {
  const auto key = resourceKey(url);
  // This is determined before serving, which may itself evict the resource for space and would
  // make a first miss look like a later one.
  const bool wasEvictedForSpace = key && !index_.contains(*key) && std::ranges::count(evictedForSpace_, *key) > 0;
  TEDictionary result = key ? serve(*key) : nullptr;

  upcalls::reportScalarMetric(result ? PLSTR("resource-cache.hit") : PLSTR("resource-cache.miss"), 1);
  if (wasEvictedForSpace) upcalls::reportScalarMetric(PLSTR("resource-cache.miss-after-eviction"), 1);
  return result;
}

TEDictionary TEResourceCache::serve(const std::string& key) {
  const auto position = index_.find(key);
  if (position == index_.end()) return nullptr;
  TECachedResource& resource = position->second;

  // A resource whose expiration date equals the current time is already refused here, while
  // evictExpiredEntries waits until the date has passed.
  if (const bool isFresh = PLAbsoluteTimeGetCurrent() < resource.expirationDate; !isFresh) {
    evictEntry(position, Reason::Expired);
    return nullptr;
  }
  // A resource still waiting for its disk write counts as a miss.
  if (!resource.isOnDisk()) return nullptr;

  TEData data = resource.data;
  // A disk-only resource is served without reading its file, so the lookup result is then made
  // from null data.
  if (!data && !resource.isDiskOnly) {
    data = readBack(key);
    if (!data) return nullptr;
  }

  // The reference is still valid although reading back can evict, since readBack returns data only
  // if the key is still in the index.
  resource.accessCount = resource.accessCount.value_or(0) + 1;
  resource.lastAccessTime = PLAbsoluteTimeGetCurrent();
  return resource.copyLookupResult(data);
}

TEData TEResourceCache::readBack(const std::string& key) {
  // A copy, because making room may evict this very resource.
  const TECachedResource resource = index_.at(key);
  ensureFreeMemory(resource.length, resource.adIdentifier);
  const auto position = index_.find(key);
  if (position == index_.end()) return nullptr;

  TEData data = TEAdopt(PLURLCreateDataAndPropertiesFromResource(resource.fileURL, nullptr));
  // A length that differs from the recorded one means the file is not what was stored, so the
  // resource is given up.
  if (!data || PLDataGetLength(data) != resource.length) {
    evictEntry(position, Reason::StorageError);
    return nullptr;
  }

  // If it is larger than the memory limit has become, the copy is dropped again here.
  position->second.data = data;
  addMemoryBytes(resource.length);
  // Counting the bytes can evict when the limit is exceeded, hence the second look at the index.
  return index_.contains(key) ? data : nullptr;
}

TEArray TEResourceCache::copyEntriesDescription() const {
  if (index_.empty()) return nullptr;
  TEMutableArray entries = TEPLArrayCreateMutable();
  for (const auto& [key, resource] : index_) {
    entries.append(
        TEPLDictionaryCreateMutable({{keys::URL, key},
                                     {keys::adIdentifier, resource.adIdentifier},
                                     {keys::expirationDate, TEAbsoluteToUnixTime(resource.expirationDate)}}));
  }
  return entries;
}

void TEResourceCache::saveIndex() const {
  if (directory_) directory_->writeIndex(index_);
}
