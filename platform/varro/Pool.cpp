#include "platform/varro/Pool.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/varro/Memory.h"

namespace pl::varro {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kFewestUsualWorkers = 4;
constexpr auto kStallTime = 1ms;
constexpr auto kRetirementTime = 2s;

/// Starts a detached thread that takes none of the process's signals. Those of its own faults stay open, so that
/// the host's crash reporter sees them.
bool startThread(void* (*body)(void*), void* argument) {
  sigset_t blocked;
  sigfillset(&blocked);
  for (const int fault : {SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) sigdelset(&blocked, fault);

  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &blocked, &previous);
  pthread_t thread;
  const bool started = pthread_create(&thread, nullptr, body, argument) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  if (started) pthread_detach(thread);
  return started;
}

template <void (Pool::*kLoop)()>
void* enter(void* pool) {
  pthread_setname_np(pthread_self(), "varro");
  (static_cast<Pool*>(pool)->*kLoop)();
  return nullptr;
}

}  // namespace

Pool& Pool::shared() {
  static auto* const pool = onceThereIsMemory([] { return new Pool; });
  return *pool;
}

Pool::Pool() : usualWorkers_(std::max(kFewestUsualWorkers, std::thread::hardware_concurrency())) {}

void Pool::submit(Job job) {
  const std::lock_guard lock(mutex_);
  onceThereIsMemory([&] { jobs_.push_back(job); });
  startSupervisor();
  if (!hasBacklog()) return;

  if (!idle_.empty()) {
    callIdleWorker();
  } else if (workers_ >= usualWorkers_ || !startWorker()) {
    backlogged_.notify_one();
  }
}

bool Pool::ensureSupervised() {
  const std::lock_guard lock(mutex_);
  return startSupervisor();
}

void Pool::work() {
  std::unique_lock lock(mutex_);
  do {
    --arriving_;
    while (!jobs_.empty()) {
      const Job job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      job.run();
      lock.lock();
      ++finishedJobs_;
    }
  } while (idleUntilCalled(lock));
  --workers_;
}

void Pool::supervise() {
  std::unique_lock lock(mutex_);
  while (true) {
    backlogged_.wait(lock, [this] { return hasBacklog(); });
    const uint64_t finishedBefore = finishedJobs_;
    lock.unlock();
    std::this_thread::sleep_for(kStallTime);
    lock.lock();
    // While a worker or a caller has yet to arrive it is processors that are short, and more threads would not
    // help. A burst of jobs that all wait for one serial queue stalls at each hand-over on a busy machine.
    const bool processorsShort = arriving_ > 0 || admittedCallers_.load(std::memory_order_relaxed) > 0;
    if (hasBacklog() && finishedJobs_ == finishedBefore && !processorsShort) startWorker();
  }
}

bool Pool::startSupervisor() {
  if (!supervised_) supervised_ = startThread(enter<&Pool::supervise>, this);
  return supervised_;
}

bool Pool::startWorker() {
  if (!startThread(enter<&Pool::work>, this)) return false;
  ++workers_;
  ++arriving_;
  return true;
}

void Pool::callIdleWorker() {
  // The latest to fall idle, so that a trickle of jobs does not keep the others from retiring.
  IdleWorker* worker = idle_.back();
  idle_.pop_back();
  ++arriving_;
  worker->called = true;
  worker->wake.notify_one();
}

bool Pool::idleUntilCalled(std::unique_lock<std::mutex>& lock) {
  IdleWorker self;
  onceThereIsMemory([&] { idle_.push_back(&self); });
  if (self.wake.wait_for(lock, kRetirementTime, [&] { return self.called; })) return true;
  std::erase(idle_, &self);
  return false;
}

}  // namespace pl::varro
