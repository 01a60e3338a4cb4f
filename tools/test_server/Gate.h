#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <set>

#include "tools/test_server/Request.h"

namespace test {

/// Called when a request begins to be held. What it returns is called, by whoever ends the hold, before it ends.
using HoldHook = std::function<std::function<void()>()>;

/// Holds requests back by type, and counts those in flight. Any thread.
class Gate {
 public:
  explicit Gate(HoldHook hook) : hook_(std::move(hook)) {}

  void hold(TEProtocolRequestType type);
  void release(TEProtocolRequestType type);
  void releaseOldest(TEProtocolRequestType type);

  /// Counts a request as in flight, calls `didEnter`, and waits for as long as the request is held. False when its
  /// connection has gone meanwhile; otherwise it stays in flight until `leave`.
  bool enter(TEProtocolRequestType type, const HTTPPeer& peer, const std::function<void()>& didEnter);
  void leave();

  /// Ends the holds of requests whose connections are gone.
  void dismissAbandoned();

  size_t mostInFlight() const;

 private:
  enum class Verdict { Held, Released, Dismissed };

  struct Waiter {
    TEProtocolRequestType type;
    const HTTPPeer& peer;
    std::function<void()> willEnd;
    Verdict verdict = Verdict::Held;
  };

  /// Locks, and first rids the gate of abandoned requests, so that they are neither counted nor released.
  std::unique_lock<std::mutex> lockAndSweep();
  void endHolds(Verdict verdict, const std::function<bool(const Waiter&)>& isChosen);

  const HoldHook hook_;
  mutable std::mutex mutex_;
  std::condition_variable holdEnded_;
  std::set<TEProtocolRequestType> heldTypes_;
  std::list<Waiter*> waiters_;  ///< Oldest first.
  size_t inFlight_ = 0;
  size_t mostInFlight_ = 0;
};

}  // namespace test
