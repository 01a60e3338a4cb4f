/// The resource cache, in which the host keeps the images, audio and video of ads by their URLs.
///
/// The library tells the ad server what the cache holds, and the server may have resources evicted. Spellings of
/// a URL that differ only in the case of scheme and host, or in ".", ".." and empty path segments, name the same
/// resource. Calls take effect in the order in which they were made, and both callbacks may call any function.
/// The conventions on ownership, threads and NULL are in TEBase.h.
#ifndef TEVRA_CORE_TERESOURCECACHE_H
#define TEVRA_CORE_TERESOURCECACHE_H

#include <TevraCore/TEBase.h>

/// Sets the limits, in bytes, on one resource, on all that are in memory and on all that are on disk; at first
/// they are 1, 10 and 10 MiB. What no longer fits is evicted, by random choice.
///
/// Each limit is lowered to the next if it is larger. A disk limit of 0 or less means 10 MiB.
TE_EXPORT void TEResourceCacheConfigureLimits(long maximumEntryBytes, long maximumMemoryBytes, long maximumDiskBytes);

/// Names the existing directory in which resources are kept, and takes over those that an earlier launch left
/// there. Without a directory, as at first or after NULL, every look-up misses.
///
/// Call it once, before storing anything: it first clears the cache, even if the directory stays the same.
TE_EXPORT void TEResourceCacheConfigureCacheDirectory(PLURLRef directory);

/// Asks whether `length` bytes may be written for `url`. Answer with TEResourceCacheDiskSpaceRequestResponse, now
/// or later: the store waits for that without a time-out.
typedef void (*TEResourceCacheDiskSpaceRequestHandler)(void* context, int32_t requestNumber, PLIndex length,
                                                       PLURLRef url);

/// Installs the handler that later stores ask before they write to disk. With NULL they write without asking.
TE_EXPORT void TEResourceCacheSetDiskSpaceRequestHandler(TEResourceCacheDiskSpaceRequestHandler handler, void* context);

/// Answers the handler. A refused resource is not cached at all. A number that awaits no answer is ignored.
TE_EXPORT void TEResourceCacheDiskSpaceRequestResponse(long requestNumber, bool granted);

/// Tells the outcome of a store, once. `url` is the one that the store was given.
typedef void (*TEResourceCacheStoreCompletion)(void* context, PLURLRef url, bool stored);

/// Stores a resource until `expirationDate`; 0 does not mean never. Whatever was cached for the URL is removed,
/// even if the store fails, so NULL data is the way to remove a resource.
///
/// The MIME type and the identifier of the ad that uses the resource may be NULL. `diskOnly` keeps no copy in
/// memory, and so needs a directory. The store fails without data or a URL, above the limit on one resource, when
/// disk space is refused or the file cannot be written, and when the resource is evicted or replaced before it is
/// written.
TE_EXPORT void TEResourceCacheSetDataForURL(PLDataRef data, PLURLRef url, PLStringRef mimeType,
                                            PLAbsoluteTime expirationDate, PLStringRef adIdentifier, bool diskOnly,
                                            TEResourceCacheStoreCompletion completion, void* context);

/// Looks a resource up; NULL unless it is on disk and has not expired. Synchronous. The keys are these strings:
///
///     "kTEResourceCacheFileURLKey"          the URL of its file, which an eviction may delete at any time
///     "kTEResourceCacheExpirationDateKey"   a number, in absolute time
///     "kTEResourceCacheDataKey"             its data, unless it was stored disk only
///     "kTEResourceCacheMIMETypeKey"         if it was stored with one
///     "kTEResourceCacheAdIdentifierKey"     if it was stored with one
TE_EXPORT PLDictionaryRef TEResourceCacheCopyCachedDataForURL(PLURLRef url);

/// Removes every resource and deletes its file. The limits, the directory and the handler stay.
TE_EXPORT void TEResourceCacheClearCache(void);

#endif
