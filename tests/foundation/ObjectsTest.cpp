/*
 * Checks how long reference-counted objects live and what keeps them alive. The tests pass a
 * counter to objects that raise it in their destructor, so a leak or a second deletion shows up as
 * a wrong number. Further tests cover a singleton requested by several threads at once, objects
 * that a registry keeps under a token, and a child process that still uses shared objects while it
 * exits.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <latch>
#include <thread>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TERecordedObject.h"
#include "foundation/TEWorkQueue.h"
#include "tests/support/LogRecorder.h"

namespace test {
namespace {

using testing::Each;
using testing::ElementsAre;

class Counted : public TEPLRetainable {
 public:
  using TEPLRetainable::kSaturated;

  explicit Counted(int& deletions, uint32_t retainCount = 1) : TEPLRetainable(retainCount), deletions_(deletions) {}
  ~Counted() override { ++deletions_; }

 private:
  int& deletions_;
};

TEST(RetainedObjects, DieWithTheirLastPointer) {
  int deletions = 0;
  TERef<Counted> first = TEMake<Counted>(deletions);
  TERef<TEPLRetainable> second = first;
  const auto& same = first;
  first = same;
  const TERef<Counted> moved = std::move(first);
  second = nullptr;
  EXPECT_EQ(deletions, 0);

  TEMake<Counted>(deletions);
  EXPECT_EQ(deletions, 1);
}

TEST(RetainedObjects, StayForEverOnceTheCountIsSaturated) {
  int deletions = 0;
  // The object is on the stack, so a delete would be an error in itself. The first retain reaches
  // kSaturated and two more come on top, yet the three releases must not bring the object any
  // nearer to its end.
  Counted object(deletions, Counted::kSaturated - 1);
  for (int i = 0; i < 3; ++i) object.retain();
  for (int i = 0; i < 3; ++i) object.release();
  EXPECT_TRUE(object.tryRetain());
  EXPECT_EQ(deletions, 0);
}

TEST(RetainedObjects, AreNeitherRevivedNorDeletedAgainAtZero) {
  const LogRecorder log;
  int deletions = 0;
  Counted object(deletions, 0);
  EXPECT_FALSE(TERetainIfAlive(&object));
  object.release();
  EXPECT_EQ(deletions, 0);
  EXPECT_THAT(log.assertions(), ElementsAre("Attempt to release object with 0 retain count."));
}

struct Talkative : TESingleton<Talkative> {
  Talkative() { TELog(TELogCategory::Internal, "Construction %d", ++constructions); }
  static inline int constructions = 0;
};

TEST(Singletons, AreMadeOnceEvenIfTheLoggingCallbackAsksForThem) {
  // The constructor logs, so this callback asks for the instance while it is still being made;
  // that must neither deadlock nor construct a second one.
  TEAdServerSetLoggingCallback([](void*, PLStringRef, PLStringRef) { Talkative::sharedInstance(); }, nullptr);
  std::vector<Talkative*> seen(4);
  std::latch start(std::ssize(seen));
  {
    // The threads are joined at the end of this block, so `seen` is complete before it is checked.
    std::vector<std::jthread> threads;
    for (Talkative*& instance : seen) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        instance = &Talkative::sharedInstance();
      });
    }
  }
  EXPECT_THAT(seen, Each(&Talkative::sharedInstance()));
  EXPECT_EQ(Talkative::constructions, 1);
}

struct Record : Counted, TERecordedObject<Record> {
  using Counted::Counted;
};
struct OtherTokened : TETokenedObject<OtherTokened> {};

TEST(RecordedObjects, LiveAndAreFoundUntilTheyAreUnrecorded) {
  int deletions = 0;
  // Tokens are counted separately for each type: this one takes 1, and the first Record still gets
  // 1 as well.
  EXPECT_EQ(OtherTokened().token(), 1);
  EXPECT_EQ(TEMake<Record>(deletions)->record(), 1);
  // This object has a token but is not recorded, so it dies with the temporary pointer, while the
  // one recorded above lives on.
  EXPECT_EQ(TEMake<Record>(deletions)->token(), 2);
  EXPECT_EQ(deletions, 1);
  EXPECT_FALSE(Record::lookup(2));

  Record::lookup(1)->unrecord();
  EXPECT_EQ(deletions, 2);
  EXPECT_FALSE(Record::lookup(1));
}

/// The handler is registered first, so it runs after the destructor of any static that is made later.
[[noreturn]] void exitAndThenUseWhatQueuesReach() {
  static int deletions = 0;
  std::atexit([] {
    const bool isIntact = deletions == 0 && Record::lookup(1) &&
                          GetSharedWorkQueue("shared", TEWorkQueueKind::Serial)->isSuspended() &&
                          PLURLGetString(TEConfiguration().defaultAdServerURL.get());
    // The result is decided here, since _Exit ends the process at once and replaces the status
    // given to std::exit.
    std::_Exit(isIntact ? EXIT_SUCCESS : EXIT_FAILURE);
  });
  TEMake<Record>(deletions)->record();
  GetSharedWorkQueue("shared", TEWorkQueueKind::Serial)->suspend();
  TEConfiguration().defaultAdServerURL.get();
  std::exit(EXIT_FAILURE);
}

TEST(Exit, DestroysNothingThatAQueueCanReach) {
  // In this style the child runs the test binary afresh, so its first Record gets token 1, which
  // the handler looks up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitAndThenUseWhatQueuesReach(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

}  // namespace
}  // namespace test
