#pragma once

#include "adserver/cache/TEAdCacheController.h"
#include "foundation/TERecordedObject.h"

/// One batch request whose properties the host is completing. Its token is the construction token.
struct _TEBatchRequestConstructionRecord final : TERecordedObject<_TEBatchRequestConstructionRecord>, TEPLRetainable {
  _TEBatchRequestConstructionRecord(TEAdCacheController& controller, TEAdCacheController::ConstructionDone done)
      : controller(controller), done(std::move(done)) {}

  /// Ends the construction: its token names nothing from now on. The caller holds a reference.
  void complete(PLDictionaryRef batchRequest, PLDictionaryRef headers) {
    unrecord();
    done(batchRequest, headers);
  }

  TEAdCacheController& controller;
  const TEAdCacheController::ConstructionDone done;
};
