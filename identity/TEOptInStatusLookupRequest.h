#pragma once

#include <TevraCore/TEIdentity.h>

#include "foundation/TEDispatch.h"

/// A host's question about an account, which waits for the store. It is answered on a queue of its own, so that the
/// callback may take its time and call the library.
class TEOptInStatusLookupRequest final : public TEConcurrentDispatchTarget {
 public:
  TEOptInStatusLookupRequest(PLStringRef tarn, TEOptInStatusCallback callback, void* context)
      : TEConcurrentDispatchTarget("tevrakit.opt-in-status-lookup"),
        tarn_(tarn),
        callback_(callback),
        context_(context) {}

  void answer(TEOptInStatus status) { TEDispatchAsyncMemberCall(this, &TEOptInStatusLookupRequest::callHost, status); }

  /// Answers on the caller's thread instead.
  void callHost(TEOptInStatus status) const {
    if (callback_) callback_(tarn_, status, context_);
  }

 private:
  const TEString tarn_;
  const TEOptInStatusCallback callback_;
  void* const context_;
};
