#pragma once

#include <TevraCore/TEAdServer.h>

#include "foundation/TEDispatch.h"
#include "services/network/TEServerRequest.h"

/// The host's callback for a request whose response goes straight to the host.
struct _TEAdServer_DataRequestDetails {
  /// Hands over the finished request's response, which the library must not use afterwards.
  void postCallback(const TEServerRequest& request) const {
    if (!callback) return;
    TEDispatchAsyncFunction(TEConcurrentQueue(),
                            [*this, serverURL = TEURL(request.serverURL()), response = request.responseDictionary()] {
                              callback(context, serverURL, response);
                            });
  }

  TEDataRequestCallback callback;
  void* context;
};
