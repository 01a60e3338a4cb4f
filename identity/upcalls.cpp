#include "services/upcalls.h"

namespace upcalls {

void refreshTokensForCurrentAccount() {}

}  // namespace upcalls
