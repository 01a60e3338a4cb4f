#pragma once

#include <TevraPlatform/varro.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/varro/Job.h"
#include "platform/varro/Queue.h"

namespace pl::varro {

/// Jobs that wait for their moment. While there are any, one worker of the pool sleeps until the earliest.
/// Never destroyed.
class Timers {
 public:
  static Timers& shared();

  /// Keeps the queue alive until then. Jobs with equal deadlines are posted in the order they were added.
  void add(varro_time_t deadline, Queue& queue, Job job);

  /// For whoever moves a frozen clock, which no worker watches.
  std::optional<varro_time_t> nextDeadline();
  void postDue();

 private:
  struct Release {
    void operator()(Queue* queue) const { queue->release(); }
  };

  struct Timer {
    std::unique_ptr<Queue, Release> queue;
    Job job;
  };

  Timers() = default;

  void watch();

  // These need the mutex held.
  void postDueLocked();
  bool needWatching() const;

  std::mutex mutex_;
  std::multimap<varro_time_t, Timer> timers_;
  bool watched_ = false;
  std::condition_variable earliestChanged_;
};

}  // namespace pl::varro
