#pragma once

#include <TevraCore/TEConstants.h>

#include "foundation/TEKey.h"
#include "foundation/TEPLRetainedPointer.h"

/// The domain of the library's own errors, whose codes are negative, and of those that the ad server names.
inline constinit const TEKey TEErrorDomain{"TEErrorDomain"};

/// Without a description the error has no user info.
TEError TEPLCreateError(PLStringRef domain, PLIndex code, PLStringRef description = nullptr);
