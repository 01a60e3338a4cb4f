#pragma once

namespace pl::varro {

/// What a queue's or a semaphore's handle points to, so that varro_release can take either.
class Releasable {
 public:
  Releasable(const Releasable&) = delete;
  Releasable& operator=(const Releasable&) = delete;

  virtual void release() = 0;

 protected:
  Releasable() = default;
  virtual ~Releasable() = default;
};

}  // namespace pl::varro
