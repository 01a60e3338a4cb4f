#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/varro/Job.h"

namespace pl::varro {

/// The threads behind all queues.
///
/// Workers are started on demand, up to about one for each processor. A job can block where the pool cannot see
/// it, in the host's own code, so the pool goes by results: while jobs wait and none finishes, a supervisor adds
/// one worker after another. It sleeps when no job waits, and workers with nothing to do retire.
///
/// The pool follows real time even when the clock is frozen, and is never destroyed.
class Pool {
 public:
  static Pool& shared();

  /// Runs the job on a worker. If no thread can be started the job waits until one can.
  void submit(Job job);

  /// Starts the supervisor unless it is running. While that fails, nobody else retries for the waiting jobs.
  bool ensureSupervised();

  /// Between these, a caller of `sync` has been given its turn and has yet to run. Like a worker on its way, it
  /// means that processors are short. Any thread.
  void callerAdmitted() { admittedCallers_.fetch_add(1, std::memory_order_relaxed); }
  void callerArrived() { admittedCallers_.fetch_sub(1, std::memory_order_relaxed); }

 private:
  struct IdleWorker {
    std::condition_variable wake;
    bool called = false;
  };

  Pool();

  void work();
  void supervise();

  // These need the mutex held.
  bool startSupervisor();
  bool startWorker();
  void callIdleWorker();
  bool idleUntilCalled(std::unique_lock<std::mutex>& lock);
  bool hasBacklog() const { return jobs_.size() > arriving_; }

  const size_t usualWorkers_;

  std::mutex mutex_;
  std::deque<Job> jobs_;
  std::vector<IdleWorker*> idle_;
  size_t workers_ = 0;
  size_t arriving_ = 0;  ///< Workers that have been started or called and have not looked for a job yet.
  uint64_t finishedJobs_ = 0;
  bool supervised_ = false;
  std::atomic<size_t> admittedCallers_ = 0;
  std::condition_variable backlogged_;
};

}  // namespace pl::varro
