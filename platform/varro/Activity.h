#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pl {

/// Marks work that is under way outside the queues, for as long as it lives, so that a test can wait until the
/// process is at rest. Any thread may make or destroy one.
///
/// There must be no gap: make it before the job that starts the work returns, and destroy it after the outcome
/// has been passed on. A network exchange holds exactly one. Work handed to the run loop (a time-out, a cancel)
/// holds another until it has run, because a test may have excused the exchange's own.
class Activity {
 public:
  /// Activities are numbered in the order they begin.
  using Number = uint64_t;

  /// All that is under way at one instant.
  struct Census {
    size_t turns = 0;                ///< Turns on queues that are running or about to.
    std::vector<Number> activities;  ///< Oldest first.
    Number latest = 0;               ///< The last to begin, whether or not it has ended.
  };

  Activity();
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  static Census census();

  /// The queues' own count, which is cheaper than an object for each turn.
  static void addTurns(size_t count);
  static void removeTurns(size_t count);

 private:
  Number number_;
};

}  // namespace pl
