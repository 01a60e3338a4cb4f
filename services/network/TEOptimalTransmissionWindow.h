// For two seconds after any traffic, more traffic is cheap, so work that can wait is saved up for that window.
// Any thread.
#pragma once

#include "foundation/TEKey.h"

inline constinit const TEKey kTEAdServerBackoffRecord_OptimalTransmissionWindowDidOpen{
    "kTEAdServerBackoffRecord_OptimalTransmissionWindowDidOpen"};

/// Keeps the window open. If it was closed, this also has tokens refreshed and events flushed, and posts the
/// notification above.
void TEMarkNetworkActivity();

bool TEIsInOptimalTransmissionWindow();
