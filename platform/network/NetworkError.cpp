/*
 * Makes network errors, and falls back on one prepared in advance when a new one cannot be made.
 */
#include "platform/network/NetworkError.h"

#include "platform/plinth/String.h"

namespace {

constinit pl::Immortal<PLString> domain("PLNetworkErrorDomain");

// Detached, so that this spare error is never freed.
const PLErrorRef outOfMemory = pl::makeError(&domain.object, kPLNetworkErrorTransferFailed, "Out of memory.").detach();

}  // namespace

const PLStringRef kPLNetworkErrorDomain = &domain.object;

pl::Ref<PLErrorRef> pl::makeNetworkError(PLNetworkError code, std::string_view description) {
  const auto error = makeError(kPLNetworkErrorDomain, code, description);
  return error ? error : Ref(outOfMemory);
}
