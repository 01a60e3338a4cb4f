#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "platform/varro/Job.h"
#include "platform/varro/Releasable.h"

namespace pl::varro {

/// A line of jobs and of callers waiting in `sync`.
///
/// A thread needs a turn to run a job, and a serial queue grants one turn at a time. A waiting caller gets its
/// turn directly; posted jobs get theirs through a worker of the pool. The queue deletes itself when it has no
/// references, turns or jobs left.
class Queue final : public Releasable {
 public:
  Queue(std::string label, varro_queue_attr_t attr);

  /// Never destroyed, and deaf to `suspend`.
  static Queue& global();

  const std::string& label() const { return label_; }

  void retain();
  void release() override;

  void async(Job job);
  /// False, having run nothing, when this thread is running a job of this serial queue.
  bool sync(Job job);
  void suspend();
  void resume();

 private:
  using Lock = std::unique_lock<std::mutex>;
  struct Caller;

  /// A posted job, or the place of a caller that will run its own.
  struct Entry {
    Job job;
    Caller* caller = nullptr;
  };

  ~Queue() override = default;

  void serve();

  // These need the mutex held.
  bool hasFreeTurn() const { return suspensions_ == 0 && (!serial_ || turns_ == 0); }
  bool hasJobToServe() const { return suspensions_ == 0 && !line_.empty() && !line_.front().caller; }
  void beginTurn();
  void awaitTurn(Lock& lock);

  // These give up the lock, after which the queue may be gone.
  void endTurn(Lock lock);
  void moveOn(Lock lock);

  const std::string label_;
  const bool serial_;

  std::mutex mutex_;
  std::deque<Entry> line_;
  size_t references_ = 1;
  size_t suspensions_ = 0;
  size_t turns_ = 0;
  size_t workersOnTheWay_ = 0;  ///< Those of the turns that wait in the pool.
};

}  // namespace pl::varro
