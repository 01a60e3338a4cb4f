#pragma once

#include "foundation/TEPLRetainedPointer.h"

/// One text for all spellings of a URL: scheme and host in lower case, and the path without ".", ".." and empty
/// segments. A URL that cannot be taken apart gives its own string, and null gives null.
TEString TEPLURLCopyNormalizedString(PLURLRef url);
