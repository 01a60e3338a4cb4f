/*
 * Completes a resource with its UUID and length, and hands the host's callbacks to the work queue
 * so that the cache's own queue does not wait for them.
 */
#include "services/storage/TEResourceCacheEntry.h"

#include "foundation/TEDispatch.h"

TEResourceCacheEntry::TEResourceCacheEntry(PLURLRef url, TECachedResource resource, Completion completion)
    : url_(url), resource_(std::move(resource)), completion_(std::move(completion)) {
  resource_.uuid = TEPLCreateUUIDString();
  resource_.length = PLDataGetLength(resource_.data);
}

void TEResourceCacheEntry::callCompletion(bool stored) const {
  if (!completion_) return;
  // The lambda captures copies, not the entry, which may be gone before it runs.
  TEDispatchAsyncFunction(getWorkQueue(), [completion = completion_, url = url_, stored] { completion(url, stored); });
}

void TEResourceCacheEntry::requestDiskSpace(const DiskSpaceHandler& handler, int32_t requestNumber) const {
  TEDispatchAsyncFunction(getWorkQueue(), [handler, requestNumber, length = resource_.length, url = url_] {
    handler(requestNumber, length, url);
  });
}
