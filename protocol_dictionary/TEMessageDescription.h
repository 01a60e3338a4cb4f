#pragma once

#include "foundation/TEPLRetainedPointer.h"
#include "protocol_dictionary/TEMessageSchema.h"

/// Both hold at every depth.
struct TEDescriptionOptions {
  bool isBrief = false;       ///< Leaves out the full-only fields.
  bool hidesSecrets = false;  ///< Gives the secret fields by their length only.
};

/// The dictionary as text for people, with missing and wrongly typed values shown as such; an object that is no
/// dictionary is shown as a wrongly typed value. Null only when memory runs out.
TEString TEMessageCopyDescription(const TEMessageSchema& schema, PLDictionaryRef dictionary,
                                  TEDescriptionOptions options);
