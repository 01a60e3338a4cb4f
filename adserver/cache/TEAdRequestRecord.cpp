/*
 * Answers a request at most once: the completion is moved out of the record, so a second answer
 * finds none.
 */
#include "adserver/cache/TEAdRequestRecord.h"

#include "foundation/TEDispatch.h"

void _TEAdRequestRecord::answer(TEDictionary ad, TEError error) {
  if (!completion_) return;
  TEDispatchAsyncFunction(TEConcurrentQueue(),
                          [completion = std::exchange(completion_, nullptr), number = token(), ad = std::move(ad),
                           error = std::move(error)] { completion(number, ad, error); });
}
