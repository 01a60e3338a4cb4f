#pragma once

#include "adserver/cache/TEAdCacheController.h"
#include "foundation/TERecordedObject.h"

/// One batch request whose properties the host is completing. Its token is the construction token.
class _TEBatchRequestConstructionRecord final : public TERecordedObject<_TEBatchRequestConstructionRecord>,
                                                public TEPLRetainable {
 public:
  _TEBatchRequestConstructionRecord(TEAdCacheController& controller, TEAdCacheController::ConstructionDone done)
      : controller_(controller), done_(std::move(done)) {}

  TEAdCacheController& controller() const { return controller_; }

  /// Ends the construction: its token names nothing from now on. The caller holds a reference.
  void complete(PLDictionaryRef batchRequest, PLDictionaryRef headers) {
    unrecord();
    done_(batchRequest, headers);
  }

 private:
  TEAdCacheController& controller_;
  const TEAdCacheController::ConstructionDone done_;
};
