#pragma once

namespace test {

/// While it lives, one of this thread's uses of `new` fails: the one that follows `successes` others.
class FailingAllocation {
 public:
  explicit FailingAllocation(int successes);
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation();

  bool hasHappened() const;
};

}  // namespace test
