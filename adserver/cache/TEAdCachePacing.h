#pragma once

#include <optional>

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

  /// A value that is absent or no number leaves its field as it is; so does an interval that cannot be kept.
  void readFrom(const TEDictionary& state);

  /// The longest that a server may hold a cache back, in seconds: a day. That is ample for pacing; an answer that
  /// asks for more is a fault, which, saved with the cache, would keep the key's ads from the host launch after
  /// launch. Bounded, it costs at most a day. A reset of all backoff puts the last response at time zero, decades
  /// ago, so that no interval within the bound outlasts it.
  static constexpr double kMaximumRequestInterval = 24 * 60 * 60.0;

  /// What may be kept of an interval that the server asked for or that was stored: none when it is not finite or is
  /// negative, and at most `kMaximumRequestInterval`.
  static std::optional<double> keptRequestInterval(std::optional<double> seconds);

  /// As the server asked, in seconds, within `keptRequestInterval`.
  double minimumRequestInterval = 0;

  /// Of a failure too.
  PLAbsoluteTime lastResponseTime = 0;
  int32_t consecutiveErrors = 0;

  double unfilledDuration = 0;
  PLIndex unfilledClientCount = 0;
};
