#pragma once

#include <TevraCore/TEProtocol.h>

#include "foundation/TELog.h"

/// How requests of one type are treated.
struct TERequestTraits {
  bool isSigned = false;
  bool isImmediate = false;
  bool isPersisted = true;
  TELogCategory logCategory = TELogCategory::ServerEvent;
};

/// The defaults are those of an analytics event, and hold for any number that is no request type.
constexpr TERequestTraits TERequestTraitsForType(TEProtocolRequestType type) {
  using enum TELogCategory;
  switch (type) {
    case kTERequestType_AdBatch:
      return {.isSigned = true, .isImmediate = true, .isPersisted = false, .logCategory = ServerRequest};
    case kTERequestType_AdSlot:
      return {.isSigned = true, .isImmediate = true, .isPersisted = false, .logCategory = PolicyEngine};
    case kTERequestType_SegmentUpdate:
    case kTERequestType_OptOut:
      return {.isImmediate = true, .isPersisted = false, .logCategory = TevraID};
    case kTERequestType_ServerManifest:
      return {.logCategory = ServerRequest};
    case kTERequestType_HeartbeatToken:
      return {.isSigned = true, .logCategory = Heartbeat};
    case kTERequestType_LogImpression:
    case kTERequestType_LogSysEvent:
      return {.isSigned = true};
    case kTERequestType_LogListeningEvents:
      return {.isSigned = true, .isImmediate = true};
    case kTERequestType_RewardsCodeResult:
    case kTERequestType_LogPassEvent:
    case kTERequestType_ThirdPartySegmentUpdate:
      return {.isImmediate = true};
    default:
      return {};
  }
}
