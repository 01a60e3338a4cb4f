#pragma once

#include "foundation/TEDictionary.h"
#include "foundation/TERecordedObject.h"

class TEAdCacheController;

/// One new ad that has been neither accepted nor rejected. Its token is the validation token, and it is recorded
/// while the host owes the answer.
struct _TEAdValidationRecord final : TERecordedObject<_TEAdValidationRecord>, TEPLRetainable {
  _TEAdValidationRecord(TEAdCacheController& controller, TEMutableDictionary sharedData)
      : controller(controller), sharedData(std::move(sharedData)) {}

  TEAdCacheController& controller;

  /// What the ads of the batch share. The host works on a copy of the ad, so this is put back into what it returns.
  const TEMutableDictionary sharedData;
};
