#pragma once

#include <TevraCore/TEAdPolicyEngine.h>

#include "policy/TEStation.h"

/// One break, as the host asked for it. Only the identifier is certain to be there.
struct TEAdSlotDescriptor {
  TEString identifier;
  TEStation station;
  TEData previousSongData;
  TEData nextSongData;
  bool isGatewaySlot = false;  ///< The break on entering a station.
  TEAdSlotCompletion completion = nullptr;
  void* context = nullptr;
};
