#include "platform/varro/Queue.h"

#include <chrono>
#include <condition_variable>
#include <utility>

#include "platform/varro/Activity.h"
#include "platform/varro/Memory.h"
#include "platform/varro/Pool.h"

namespace pl::varro {
namespace {

constexpr std::chrono::milliseconds kThreadRetryInterval(10);

/// A queue whose job this thread is running, and the turn within which it runs, if any.
struct HeldTurn {
  const Queue* queue;
  const HeldTurn* outer;
};

/// The innermost turn that this thread holds. The others, when `sync` calls are nested, are reached through it.
constinit thread_local const HeldTurn* innermostTurn = nullptr;
/// More than one when `sync` calls are nested.
constinit thread_local size_t turnsOfThisThread = 0;

void runInTurn(const Queue& queue, Job job) {
  const HeldTurn turn{&queue, innermostTurn};
  innermostTurn = &turn;
  ++turnsOfThisThread;
  job.run();
  --turnsOfThisThread;
  innermostTurn = turn.outer;
}

bool isHeldByThisThread(const Queue& queue) {
  for (const HeldTurn* turn = innermostTurn; turn; turn = turn->outer) {
    if (turn->queue == &queue) return true;
  }
  return false;
}

}  // namespace

/// A thread that waits in `sync`. The turns it holds on other queues are no activity meanwhile: whether it will
/// go on depends on what is ahead of it, and that is counted unless it is suspended.
struct Queue::Caller {
  Caller() { Activity::removeTurns(turnsHeld); }

  void admit() {
    Activity::addTurns(turnsHeld);
    Pool::shared().callerAdmitted();
    admitted = true;
    wake.notify_one();
  }

  const size_t turnsHeld = turnsOfThisThread;
  std::condition_variable wake;
  bool admitted = false;
};

Queue::Queue(std::string label, varro_queue_attr_t attr)
    : label_(std::move(label)), serial_(attr != varro_queue_attr_concurrent) {}

Queue& Queue::global() {
  static auto* const queue = onceThereIsMemory([] { return new Queue("varro.global", varro_queue_attr_concurrent); });
  return *queue;
}

void Queue::retain() {
  if (this == &global()) return;
  const Lock lock(mutex_);
  ++references_;
}

void Queue::release() {
  if (this == &global()) return;
  Lock lock(mutex_);
  --references_;
  moveOn(std::move(lock));
}

void Queue::async(Job job) {
  Lock lock(mutex_);
  onceThereIsMemory([&] { line_.push_back({.job = job}); });
  moveOn(std::move(lock));
}

bool Queue::sync(Job job) {
  // This thread holds the one turn, and waiting for it would never end. No other thread can change that.
  if (serial_ && isHeldByThisThread(*this)) return false;
  Lock lock(mutex_);
  if (hasFreeTurn()) {
    beginTurn();
  } else {
    awaitTurn(lock);
  }
  lock.unlock();
  runInTurn(*this, job);
  endTurn(Lock(mutex_));
  return true;
}

void Queue::suspend() {
  if (this == &global()) return;
  const Lock lock(mutex_);
  ++suspensions_;
}

void Queue::resume() {
  Lock lock(mutex_);
  if (suspensions_ > 0) --suspensions_;
  moveOn(std::move(lock));
}

/// A worker's turn. On a concurrent queue it is good for one job, because every job has a worker on the way.
void Queue::serve() {
  Lock lock(mutex_);
  --workersOnTheWay_;
  while (hasJobToServe()) {
    const Job job = line_.front().job;
    line_.pop_front();
    lock.unlock();
    runInTurn(*this, job);
    lock.lock();
    if (!serial_) break;
  }
  endTurn(std::move(lock));
}

void Queue::beginTurn() {
  ++turns_;
  Activity::addTurns(1);
}

void Queue::awaitTurn(Lock& lock) {
  Caller self;
  onceThereIsMemory([&] { line_.push_back({.caller = &self}); });
  while (!self.admitted) {
    if (Pool::shared().ensureSupervised()) {
      self.wake.wait(lock);
    } else {
      self.wake.wait_for(lock, kThreadRetryInterval);
    }
  }
  Pool::shared().callerArrived();
}

void Queue::endTurn(Lock lock) {
  --turns_;
  moveOn(std::move(lock));
  // Last, so that the process does not seem to be at rest between this turn and the next.
  Activity::removeTurns(1);
}

/// Grants every turn that can be granted, or deletes the queue if it is finished with.
void Queue::moveOn(Lock lock) {
  size_t workersWanted = 0;
  while (hasFreeTurn() && line_.size() > workersOnTheWay_) {
    beginTurn();
    if (Caller* caller = line_.front().caller) {
      line_.pop_front();
      caller->admit();
    } else {
      ++workersOnTheWay_;
      ++workersWanted;
    }
  }
  const bool finished = references_ == 0 && turns_ == 0 && line_.empty();
  lock.unlock();

  for (; workersWanted > 0; --workersWanted) {
    Pool::shared().submit({[](void* queue) { static_cast<Queue*>(queue)->serve(); }, this});
  }
  if (finished) delete this;
}

}  // namespace pl::varro
