#pragma once

#include <TevraCore/TEIdentity.h>

#include "foundation/TEDictionary.h"
#include "foundation/TEDispatch.h"

/// A host's request for a velm slot, which waits for the store. It is answered on a queue of its own, so that the
/// callback may take its time and call the library.
class TEVelmSlotAcquisitionRequest final : public TEConcurrentDispatchTarget {
 public:
  TEVelmSlotAcquisitionRequest(TEDictionary parameters, TEVelmSlotCallback callback, void* context)
      : TEConcurrentDispatchTarget("tevrakit.velm-slot-acquisition"),
        parameters_(std::move(parameters)),
        callback_(callback),
        context_(context) {}

  const TEDictionary& parameters() const { return parameters_; }

  void answer(bool acquired, PLTypeRef dialog, PLErrorRef error) {
    TEDispatchAsyncMemberCall(this, &TEVelmSlotAcquisitionRequest::callHost, acquired, dialog, error);
  }

 private:
  void callHost(bool acquired, PLTypeRef dialog, PLErrorRef error) const {
    if (callback_) callback_(acquired, dialog, error, context_);
  }

  const TEDictionary parameters_;
  const TEVelmSlotCallback callback_;
  void* const context_;
};
