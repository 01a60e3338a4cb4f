/*
 * Checks that a post reaches the observers registered under its name, and that removal holds
 * during a post, across threads and from inside a handler. An Observer registers itself when built
 * and unregisters when destroyed, so scope decides who listens. post() sends a null userInfo,
 * which lets a handler tell it from a post that carries a dictionary.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "platform/plinth/Support.h"

namespace {

class Observer {
 public:
  Observer(PLStringRef name, std::function<void(PLDictionaryRef)> handler) : name_(name), handler_(std::move(handler)) {
    PLNotificationCenterAddObserver(this, deliver, name_);
  }
  ~Observer() { remove(); }

  void remove() { PLNotificationCenterRemoveObserver(this, name_); }

 private:
  static void deliver(void* observer, PLStringRef /*name*/, PLDictionaryRef userInfo) {
    static_cast<Observer*>(observer)->handler_(userInfo);
  }

  // Held without being retained, so the string must outlive the observer; the tests pass PLSTR
  // constants.
  PLStringRef name_;
  std::function<void(PLDictionaryRef)> handler_;
};

void post() {
  PLNotificationCenterPostNotification(PLSTR("name"), nullptr);
}

TEST(NotificationCenter, DeliversToTheObserversOfAName) {
  std::vector<PLDictionaryRef> received;
  const auto record = [&](PLDictionaryRef userInfo) { received.push_back(userInfo); };
  Observer first(PLSTR("name"), record);
  const Observer second(PLSTR("name"), record);
  const Observer other(PLSTR("other"), record);

  const auto userInfo = pl::adopt(PLDictionaryCreateMutable());
  // The name is a newly made string rather than the constant, so it has to match by content.
  PLNotificationCenterPostNotification(pl::makeString("name").get(), userInfo.get());
  first.remove();
  post();
  EXPECT_THAT(received, testing::ElementsAre(userInfo.get(), userInfo.get(), nullptr));
}

TEST(NotificationCenter, SkipsAnObserverRemovedDuringTheSamePost) {
  std::optional<Observer> second;
  // Registered first, so it must be called first and destroy the second observer before that one's
  // turn.
  const Observer first(PLSTR("name"), [&](PLDictionaryRef) { second.reset(); });
  second.emplace(PLSTR("name"), [](PLDictionaryRef) { ADD_FAILURE(); });
  post();
}

TEST(NotificationCenter, RemovalWaitsForACallOnAnotherThread) {
  std::latch entered(1);
  std::atomic<bool> hasEnded = false;
  bool isStillObserving = false;
  Observer observer(PLSTR("name"), [&](PLDictionaryRef userInfo) {
    if (userInfo) {
      isStillObserving = true;
      return;
    }
    entered.count_down();
    // Stays inside the call until the removal has begun, which shows in a nested post no longer arriving.
    do {
      // Cleared before each nested post; a delivery sets it again, so the loop ends once the post
      // no longer arrives.
      isStillObserving = false;
      PLNotificationCenterPostNotification(PLSTR("name"), pl::adopt(PLDictionaryCreateMutable()).get());
    } while (isStillObserving);
    hasEnded = true;
  });

  const std::jthread thread(post);
  entered.wait();
  observer.remove();
  EXPECT_TRUE(hasEnded);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfOnTwoThreadsAtOnce) {
  std::latch bothInside(2);
  std::atomic<int> calls = 0;
  Observer observer(PLSTR("name"), [&](PLDictionaryRef) {
    ++calls;
    // Holds both calls until each thread is inside, so a remove() that waited for the other call
    // would deadlock.
    bothInside.arrive_and_wait();
    observer.remove();
  });
  {
    const std::jthread thread(post);
    post();
  }
  post();
  EXPECT_EQ(calls, 2);
}

}  // namespace
