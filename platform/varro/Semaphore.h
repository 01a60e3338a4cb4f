#pragma once

#include <semaphore.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/varro/Releasable.h"

namespace pl::varro {

/// A POSIX semaphore, which stays out of the kernel unless contended and, unlike std::counting_semaphore, may be
/// destroyed while the signal that ended the last wait is still returning.
class Semaphore final : public Releasable {
 public:
  explicit Semaphore(long count) { sem_init(&semaphore_, 0, std::clamp<long>(count, 0, SEM_VALUE_MAX)); }

  void release() override { delete this; }

  void wait() {
    while (sem_wait(&semaphore_) != 0 && errno == EINTR) continue;
  }

  void signal() { sem_post(&semaphore_); }

 private:
  ~Semaphore() override { sem_destroy(&semaphore_); }

  sem_t semaphore_;
};

}  // namespace pl::varro
