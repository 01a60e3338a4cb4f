#include "services/storage/TEKeyValueParameterRecord.h"

#include "foundation/TEDispatch.h"
#include "foundation/TEPropertyList.h"

TEKeyValueParameterRecord::TEKeyValueParameterRecord(PLStringRef requestKey, TEKeyValueCallback requestCallback)
    : TESharedDispatchTarget("tevrakit.persistence.callbackrecord", TEWorkQueueKind::Concurrent),
      key(TEDeepCopy(requestKey)),
      callback(std::move(requestCallback)) {}

void TEKeyValueParameterRecord::postCallback() {
  if (!callback) return;
  TEDispatchAsyncFunction(getWorkQueue(),
                          [this, self = TERef<TEKeyValueParameterRecord>(this)] { callback(key, value, error); });
}
