#pragma once

#include <functional>

#include "foundation/TEDispatchTarget.h"
#include "foundation/TEValues.h"

/// The answer to a request of the key-value store: the value that was found or given, and null or
/// kTEErrorStoreUnavailable. The arguments are borrowed.
///
/// It is called once, on a concurrent queue, so answers may overtake each other.
using TEKeyValueCallback = std::function<void(PLStringRef key, PLTypeRef value, PLErrorRef error)>;

/// One request of the key-value store. It is filled in on the store's queue, and then answered on its own.
struct TEKeyValueParameterRecord final : TESharedDispatchTarget {
  TEKeyValueParameterRecord(PLStringRef requestKey, TEKeyValueCallback requestCallback);

  void postCallback();

  const TEString key;
  const TEKeyValueCallback callback;
  bool isStore = false;
  TEValue value;
  PLAbsoluteTime expiration = 0;
  TEError error;
};
