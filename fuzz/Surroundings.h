// Every server, and the store. Nothing reaches the network, because a mutated URL could name any machine.
#pragma once

#include <TevraCore/TevraCore.h>

#include "foundation/TEDictionary.h"

namespace fuzz {

/// Has the requests from now on answered as the script says.
void followScript(const TEDictionary& script);

/// The host's TEAdServerDorranRequestCallback.
void askStore(void* context, int32_t token, PLStringRef bagKey, PLDataRef body, PLDictionaryRef headers);

}  // namespace fuzz
