#include "platform/network/RunLoop.h"

#include <algorithm>

#include "platform/varro/Memory.h"

void PLRunLoop::run() {
  std::unique_lock lock(mutex_);
  if (std::exchange(isRunning_, true)) return;

  while (!std::exchange(shouldStop_, false)) {
    exchanges_.splice(exchanges_.end(), scheduled_);
    auto turn = std::move(dueTurn_);
    lock.unlock();
    const bool watchesSockets = pl::onceThereIsMemory([this] { return takeTurn(); });
    turn.reset();
    lock.lock();
    sleep(lock, watchesSockets);
  }
  dueTurn_.reset();
  isRunning_ = false;
}

void PLRunLoop::stop() {
  const std::lock_guard lock(mutex_);
  shouldStop_ = true;
  wakeLocked();
}

void PLRunLoop::schedule(PLURLConnectionRef connection) {
  const std::lock_guard lock(mutex_);
  pl::onceThereIsMemory([&] { scheduled_.emplace_back(connection); });
  wakeLocked();
}

void PLRunLoop::wake() {
  const std::lock_guard lock(mutex_);
  wakeLocked();
}

// A loop that is not running needs no waking, because each run begins with a turn.
void PLRunLoop::wakeLocked() {
  if (!isRunning_ || dueTurn_) return;
  dueTurn_ = pl::onceThereIsMemory([] { return std::make_unique<pl::Activity>(); });
  if (isWatchingSockets_) {
    pool_.interrupt();
  } else {
    woken_.notify_one();
  }
}

void PLRunLoop::sleep(std::unique_lock<std::mutex>& lock, bool watchesSockets) {
  if (!watchesSockets) {
    woken_.wait(lock, [this] { return dueTurn_ != nullptr; });
  } else if (!dueTurn_) {
    isWatchingSockets_ = true;
    lock.unlock();
    pool_.wait();
    lock.lock();
    isWatchingSockets_ = false;
  }
}

bool PLRunLoop::takeTurn() {
  // What is cancelled or overdue goes first, so that no more of it is sent.
  const varro_time_t now = varro_time(0);
  for (pl::Exchange& exchange : exchanges_) exchange.prepare(pool_, now);
  dropEnded();

  const bool canAdvance = pool_.advance();
  for (pl::Exchange& exchange : exchanges_) exchange.deliver();
  dropEnded();

  setAlarm(now);
  return canAdvance && !exchanges_.empty();
}

void PLRunLoop::dropEnded() {
  exchanges_.remove_if([](const pl::Exchange& exchange) { return exchange.isOver(); });
}

// A timer cannot be withdrawn, so one for each exchange would pile up long after the exchanges have ended.
// The loop sets one for the earliest deadline, and the next when that has passed.
void PLRunLoop::setAlarm(varro_time_t now) {
  if (alarm_ <= now) alarm_ = pl::kNever;
  const auto earliest = std::ranges::min_element(exchanges_, {}, &pl::Exchange::deadline);
  if (earliest == exchanges_.end() || earliest->deadline() >= alarm_) return;

  alarm_ = earliest->deadline();
  varro_after_f(alarm_, varro_get_global_queue(), this, [](void* loop) { static_cast<PLRunLoop*>(loop)->wake(); });
}

PLRunLoopRef PLRunLoopGetMain(void) {
  static auto* const loop = pl::onceThereIsMemory([] { return new PLRunLoop; });
  return loop;
}

void PLRunLoopRun(PLRunLoopRef loop) {
  if (loop == PLRunLoopGetMain()) loop->run();
}

void PLRunLoopStop(PLRunLoopRef loop) {
  if (loop == PLRunLoopGetMain()) loop->stop();
}
