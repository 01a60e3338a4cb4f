#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "foundation/TEDictionary.h"

namespace bench {

/// Where one thread waits for an answer from another.
class Mailbox {
 public:
  void put(PLDictionaryRef answer) {
    const std::lock_guard lock(mutex_);
    answer_ = answer;
    filled_.notify_one();
  }

  TEDictionary take() {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return answer_.has_value(); });
    return *std::exchange(answer_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  std::optional<TEDictionary> answer_;
};

}  // namespace bench
