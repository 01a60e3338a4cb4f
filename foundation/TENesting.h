#pragma once

#include <TevraPlatform/PLBase.h>

#include <cstddef>

/// The containers that a recursive walk is inside of. A host's value may hold itself, or be nested without end,
/// so ask `admits` before going into each.
class TENesting {
 public:
  /// Outside all containers.
  TENesting() = default;

  /// One step further in. It must not outlive `outer`.
  TENesting(const TENesting& outer, PLTypeRef container)
      : outer_(&outer), container_(container), depth_(outer.depth_ + 1) {}

  bool admits(PLTypeRef container) const {
    for (const TENesting* step = this; step; step = step->outer_) {
      if (step->container_ == container) return false;
    }
    return depth_ < kMaxDepth;
  }

 private:
  /// What a stored property list can hold.
  static constexpr size_t kMaxDepth = 512;

  const TENesting* const outer_ = nullptr;
  const PLTypeRef container_ = nullptr;
  const size_t depth_ = 0;
};
