#pragma once

#include "foundation/TEDictionary.h"

/// How the batch requests of one cache have gone of late: what decides when the next may go, and how long clients
/// have waited in vain, which the next one tells the server.
struct TEAdCachePacing {
  void recordSuccess();
  void recordFailure();
  void recordUnfilledRequest(double secondsWaited);
  void resetBackoff();

  /// The seconds until both `interval` has passed since the last response and any backoff is over; 0 by then.
  double remainingDelay(double interval) const;

  void writeTo(const TEMutableDictionary& state) const;

  /// A value that is absent or no number leaves its field as it is.
  void readFrom(const TEDictionary& state);

  /// As the server asked, in seconds.
  double minimumRequestInterval = 0;

  /// Of a failure too.
  PLAbsoluteTime lastResponseTime = 0;
  int32_t consecutiveErrors = 0;

  double unfilledDuration = 0;
  PLIndex unfilledClientCount = 0;
};
