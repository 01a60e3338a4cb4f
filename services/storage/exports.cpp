#include <TevraCore/TEResourceCache.h>

#include "foundation/TELockedValue.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TEResourceCache.h"

namespace {

TEResourceCache& cache() {
  return TEResourceCache::sharedInstance();
}

}  // namespace

void TEResourceCacheConfigureLimits(long maximumEntryBytes, long maximumMemoryBytes, long maximumDiskBytes) try {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::configureLimits, maximumEntryBytes, maximumMemoryBytes,
                            maximumDiskBytes);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEResourceCacheConfigureCacheDirectory(PLURLRef directory) try {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::configureCacheDirectory, TECast<PLURLRef>(directory));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEResourceCacheSetDiskSpaceRequestHandler(TEResourceCacheDiskSpaceRequestHandler handler, void* context) try {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::setDiskSpaceRequestHandler, TEBindContext(handler, context));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEResourceCacheDiskSpaceRequestResponse(long requestNumber, bool granted) try {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::diskSpaceRequestAnswered, requestNumber, granted);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEResourceCacheSetDataForURL(PLDataRef data, PLURLRef url, PLStringRef mimeType, PLAbsoluteTime expirationDate,
                                  PLStringRef adIdentifier, bool diskOnly, TEResourceCacheStoreCompletion completion,
                                  void* context) try {
  TECachedResource resource{.data = TEDeepCopy(data),
                            .expirationDate = expirationDate,
                            .mimeType = TEDeepCopy(mimeType),
                            .adIdentifier = TEDeepCopy(adIdentifier),
                            .isDiskOnly = diskOnly};
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::setData,
                            TEMake<TEResourceCacheEntry>(url, std::move(resource), TEBindContext(completion, context)));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

PLDictionaryRef TEResourceCacheCopyCachedDataForURL(PLURLRef url) try {
  return TEDispatchSyncMemberCall(cache(), &TEResourceCache::copyCachedData, url).detach();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return nullptr;
}

void TEResourceCacheClearCache() try {
  TEDispatchAsyncMemberCall(cache(), &TEResourceCache::clear);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}
