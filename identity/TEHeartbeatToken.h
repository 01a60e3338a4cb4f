#pragma once

#include <TevraPlatform/PLTime.h>

#include "foundation/TEPLRetainedPointer.h"

/// What the host gets when it asks for the heartbeat token: the token with its expiration, or else an error.
struct TEHeartbeatToken {
  TEData token = nullptr;
  PLAbsoluteTime expiration = 0;
  TEError error = nullptr;
};
