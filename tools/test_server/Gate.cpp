#include "tools/test_server/Gate.h"

#include <algorithm>

namespace test {

void Gate::hold(TEProtocolRequestType type) {
  const std::lock_guard lock(mutex_);
  heldTypes_.insert(type);
}

void Gate::release(TEProtocolRequestType type) {
  const auto lock = lockAndSweep();
  heldTypes_.erase(type);
  endHolds(Verdict::Released, [&](const Waiter& waiter) { return waiter.type == type; });
}

void Gate::releaseOldest(TEProtocolRequestType type) {
  const auto lock = lockAndSweep();
  bool isFound = false;
  endHolds(Verdict::Released,
           [&](const Waiter& waiter) { return waiter.type == type && !std::exchange(isFound, true); });
}

bool Gate::enter(TEProtocolRequestType type, const HTTPPeer& peer, const std::function<void()>& didEnter) {
  auto lock = lockAndSweep();
  const bool isHeld = heldTypes_.contains(type);
  if (isHeld && peer.hasHungUp()) return false;  // No later sweep may come to end its wait.
  mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
  didEnter();
  if (!isHeld) return true;

  Waiter waiter{.type = type, .peer = peer, .willEnd = hook_ ? hook_() : nullptr};
  waiters_.push_back(&waiter);
  holdEnded_.wait(lock, [&] { return waiter.verdict != Verdict::Held; });
  return waiter.verdict == Verdict::Released;
}

void Gate::leave() {
  const std::lock_guard lock(mutex_);
  --inFlight_;
}

void Gate::dismissAbandoned() {
  lockAndSweep();
}

size_t Gate::mostInFlight() const {
  const std::lock_guard lock(mutex_);
  return mostInFlight_;
}

std::unique_lock<std::mutex> Gate::lockAndSweep() {
  std::unique_lock lock(mutex_);
  endHolds(Verdict::Dismissed, [](const Waiter& waiter) { return waiter.peer.hasHungUp(); });
  return lock;
}

void Gate::endHolds(Verdict verdict, const std::function<bool(const Waiter&)>& isChosen) {
  const size_t ended = waiters_.remove_if([&](Waiter* waiter) {
    if (!isChosen(*waiter)) return false;
    if (waiter->willEnd) waiter->willEnd();
    waiter->verdict = verdict;
    return true;
  });
  if (verdict == Verdict::Dismissed) inFlight_ -= ended;
  if (ended > 0) holdEnded_.notify_all();
}

}  // namespace test
