#include <TevraCore/TEResourceCache.h>

#include "foundation/TELockedValue.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TEResourceCache.h"

namespace {

TEResourceCache& cache() {
  return TEResourceCache::sharedInstance();
}

}  // namespace

void TEResourceCacheConfigureLimits(long maximumEntryBytes, long maximumMemoryBytes, long maximumDiskBytes) {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::configureLimits, maximumEntryBytes, maximumMemoryBytes,
                            maximumDiskBytes);
}

void TEResourceCacheConfigureCacheDirectory(PLURLRef directory) {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::configureCacheDirectory, TECast<PLURLRef>(directory));
}

void TEResourceCacheSetDiskSpaceRequestHandler(TEResourceCacheDiskSpaceRequestHandler handler, void* context) {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::setDiskSpaceRequestHandler, TEBindContext(handler, context));
}

void TEResourceCacheDiskSpaceRequestResponse(long requestNumber, bool granted) {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::diskSpaceRequestAnswered, requestNumber, granted);
}

void TEResourceCacheSetDataForURL(PLDataRef data, PLURLRef url, PLStringRef mimeType, PLAbsoluteTime expirationDate,
                                  PLStringRef adIdentifier, bool diskOnly, TEResourceCacheStoreCompletion completion,
                                  void* context) {
  TECachedResource resource{.data = TEDeepCopy(data),
                            .expirationDate = expirationDate,
                            .mimeType = TEDeepCopy(mimeType),
                            .adIdentifier = TEDeepCopy(adIdentifier),
                            .isDiskOnly = diskOnly};
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::setData,
                            TEMake<TEResourceCacheEntry>(url, std::move(resource), TEBindContext(completion, context)));
}

PLDictionaryRef TEResourceCacheCopyCachedDataForURL(PLURLRef url) {
  return TEDispatchSyncMemberCall(cache(), &TEResourceCache::copyCachedData, url).detach();
}

void TEResourceCacheClearCache() {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::clear);
}
