#include "platform/varro/Activity.h"

#include <atomic>
#include <mutex>
#include <set>

namespace pl {
namespace {

struct Register {
  std::mutex mutex;
  std::set<Activity::Number> living;
  Activity::Number latest = 0;
};

Register& activities() {
  static auto* const instance = new Register;
  return *instance;
}

// Only the census acquires this. If jobs did, it would order them all and hide their races from ThreadSanitizer.
std::atomic<size_t> turns = 0;

}  // namespace

Activity::Activity() {
  Register& all = activities();
  const std::lock_guard lock(all.mutex);
  number_ = ++all.latest;
  all.living.insert(number_);
}

Activity::~Activity() {
  Register& all = activities();
  const std::lock_guard lock(all.mutex);
  all.living.erase(number_);
}

Activity::Census Activity::census() {
  Register& all = activities();
  const std::lock_guard lock(all.mutex);
  return {.turns = turns.load(std::memory_order_acquire),
          .activities = {all.living.begin(), all.living.end()},
          .latest = all.latest};
}

void Activity::addTurns(size_t count) {
  turns.fetch_add(count, std::memory_order_relaxed);
}

void Activity::removeTurns(size_t count) {
  turns.fetch_sub(count, std::memory_order_release);
}

}  // namespace pl
