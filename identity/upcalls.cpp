#include "services/upcalls.h"

#include "identity/TETevraIDManager.h"

namespace upcalls {

void refreshTokensForCurrentAccount() {
  TEDispatchAsyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::refreshTokensForCurrentAccount);
}

}  // namespace upcalls
