#pragma once

#include <TevraPlatform/PLNetwork.h>

#include <string_view>

#include "platform/plinth/Support.h"

namespace pl {

/// Never null, not even without memory: a failure that had no error would pass for a success.
Ref<PLErrorRef> makeNetworkError(PLNetworkError code, std::string_view description);

}  // namespace pl
