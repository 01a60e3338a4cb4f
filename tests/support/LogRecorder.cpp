/*
 * Collects what the library logs and asserts in two channels that live as long as the process. A
 * recorder holds nothing itself: making one empties both channels and registers them with the
 * library, and destroying it unregisters them. The library's callback appends under a channel's
 * mutex and the readers copy under the same one, so they may overlap. Two recorders alive at once
 * would share the channels, and the second would wipe the first one's lines.
 */
#include "tests/support/LogRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/TEValues.h"

namespace test {
namespace {

struct Line {
  std::string category;
  std::string message;
};

/// One callback's messages. It is never destroyed, because a queue may still be logging when the test ends.
class Channel {
 public:
  static void receive(void* channel, PLStringRef category, PLStringRef message) {
    static_cast<Channel*>(channel)->add({TEPLStringDescription(category), TEPLStringDescription(message)});
  }

  std::vector<std::string> messages(std::string_view category) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const Line& line : lines_) {
      // An empty category matches every line, which is how assertions() gets them all.
      if (category.empty() || line.category == category) found.push_back(line.message);
    }
    return found;
  }

  // Returns the channel so that it is emptied before the call that registers it.
  Channel* cleared() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
    return this;
  }

 private:
  void add(Line line) {
    if (isEchoing_) std::fprintf(stderr, "[%s] %s\n", line.category.c_str(), line.message.c_str());
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

  const bool isEchoing_ = std::getenv("TEVRA_TEST_LOG") != nullptr;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

Channel* const logChannel = new Channel;
Channel* const assertChannel = new Channel;

}  // namespace

LogRecorder::LogRecorder() {
  TEAdServerSetLoggingCallback(Channel::receive, logChannel->cleared());
  TEAdServerSetAssertCallback(Channel::receive, assertChannel->cleared());
}

LogRecorder::~LogRecorder() {
  TEAdServerSetLoggingCallback(nullptr, nullptr);
  TEAdServerSetAssertCallback(nullptr, nullptr);
}

std::vector<std::string> LogRecorder::lines(std::string_view category) const {
  return logChannel->messages(category);
}

std::vector<std::string> LogRecorder::assertions() const {
  return assertChannel->messages({});
}

}  // namespace test
