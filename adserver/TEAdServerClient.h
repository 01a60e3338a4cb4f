#pragma once

#include "adserver/targeting/TETagContext.h"
#include "identity/TEAdServerClientKind.h"

/// What is known of one part of the host that shows ads. Only the ad server's queue touches it.
struct TEAdServerClient {
  /// The client's record, which is made on first use and lasts as long as the process. An identifier that is no
  /// string is a failed check, and gives null.
  static TEAdServerClient* clientForBundleID(PLStringRef bundleID);

  /// What every request on the client's behalf carries; null until the host has set one.
  static TEValue auditTokenForBundleID(PLStringRef bundleID);

  static TEAdServerClientKind kindForBundleID(PLStringRef bundleID);

  /// Changes the client's kind and nothing else.
  static void registerClient(PLStringRef bundleID, TEAdServerClientKind kind);

  TERef<TETagContext> copyTagContext() const { return TEMake<TETagContext>(tags); }

  TEValue auditToken;
  TEAdServerClientKind kind = TEAdServerClientKind::Default;
  bool isActive = false;  ///< Only active clients count towards the requested location accuracy.
  PLAbsoluteTime startTime = PLAbsoluteTimeGetCurrent();
  TEArray tags;
};

/// A context of the client's tags, never null. It waits for the ad server's queue, so never call it there.
TERef<TETagContext> TEAdServer_CopyTagContextForClient(PLStringRef bundleID);
