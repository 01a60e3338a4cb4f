#pragma once

#include <functional>

#include "adserver/cache/TEAdCache.h"
#include "foundation/TETokenedObject.h"

/// One ad request of the host that has not been answered yet. Its token is the request number.
class _TEAdRequestRecord final : public TETokenedObject<_TEAdRequestRecord>, public TEPLRetainable {
 public:
  /// Gets either an ad or an error. An empty one drops the answer.
  using Completion = std::function<void(int32_t requestNumber, PLDictionaryRef ad, PLErrorRef error)>;

  _TEAdRequestRecord(TEArray tags, Completion completion, TEAdFilterFunction filter)
      : tags_(std::move(tags)), completion_(std::move(completion)), filter_(std::move(filter)) {}

  /// Null when the request came without.
  const TEArray& tags() const { return tags_; }
  const TEAdFilterFunction& filter() const { return filter_; }
  double secondsWaited() const { return PLAbsoluteTimeGetCurrent() - creationTime_; }

  /// Both call the completion later, on the process-wide concurrent queue.
  void deliver(TEDictionary ad) { answer(std::move(ad), nullptr); }
  void fail(TEError error) { answer(nullptr, std::move(error)); }

 private:
  void answer(TEDictionary ad, TEError error);

  const PLAbsoluteTime creationTime_ = PLAbsoluteTimeGetCurrent();
  const TEArray tags_;
  Completion completion_;
  const TEAdFilterFunction filter_;
};
