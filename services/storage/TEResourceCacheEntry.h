#pragma once

#include <functional>

#include "foundation/TEDispatchTarget.h"
#include "services/storage/TECachedResource.h"

/// One request to store a resource. It never changes, and calls the host on the process-wide concurrent queue.
class TEResourceCacheEntry final : public TEConcurrentDispatchTarget {
 public:
  using Completion = std::function<void(PLURLRef url, bool stored)>;
  using DiskSpaceHandler = std::function<void(int32_t requestNumber, PLIndex length, PLURLRef url)>;

  /// `resource` needs only what the host supplies: the UUID and the length are filled in.
  TEResourceCacheEntry(PLURLRef url, TECachedResource resource, Completion completion);

  PLURLRef url() const { return url_; }
  const TECachedResource& resource() const { return resource_; }

  /// These return at once.
  void callCompletion(bool stored) const;
  void requestDiskSpace(const DiskSpaceHandler& handler, int32_t requestNumber) const;

 private:
  const TEURL url_;
  TECachedResource resource_;
  const Completion completion_;
};
