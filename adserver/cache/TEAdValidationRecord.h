#pragma once

#include "foundation/TEDictionary.h"
#include "foundation/TERecordedObject.h"

class TEAdCacheController;

/// One new ad that has been neither accepted nor rejected. Its token is the validation token, and it is recorded
/// while the host owes the answer.
class _TEAdValidationRecord final : public TERecordedObject<_TEAdValidationRecord>, public TEPLRetainable {
 public:
  _TEAdValidationRecord(TEAdCacheController& controller, TEMutableDictionary sharedData)
      : controller_(controller), sharedData_(std::move(sharedData)) {}

  TEAdCacheController& controller() const { return controller_; }

  /// What the ads of the batch share. The host works on a copy of the ad, so this is put back into what it returns.
  const TEMutableDictionary& sharedData() const { return sharedData_; }

 private:
  TEAdCacheController& controller_;
  const TEMutableDictionary sharedData_;
};
