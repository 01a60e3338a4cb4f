/*
 * Checks how log lines, failed checks and power records are formatted and where they go. A
 * LogRecorder usually stands in as the listener, and its lines and assertions are compared. Other
 * tests go without one, or install callbacks of their own, to see what happens with no listener or
 * with a changing one.
 */
#include <gmock/gmock.h>

#include <thread>

#include "foundation/TELog.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Log, FormatsAnyArgumentByItsOwnType) {
  const LogRecorder log;
  // The view ends in the middle of a longer text, so a formatter that looked for a terminating
  // zero would print too much.
  const std::string_view view = std::string_view("view and more").substr(0, 4);
  // Several specifiers do not fit their arguments, such as %d for a 64-bit number. The type of the
  // argument decides, so 2 to the power of 40 is not cut off.
  TELog(TELogCategory::AdCache, "%ld %d %lu %0.1lfs %s %s %@ %@ %s", int32_t{-1}, int64_t{1} << 40, size_t{7}, 2.5f,
        view, std::string("text"), string("object"), PLStringRef{}, [] { return std::string("late"); });
  EXPECT_THAT(log.lines("TevraAdCacheLogging"), ElementsAre("-1 1099511627776 7 2.5s view text object (null) late"));
}

TEST(Log, BuildsNothingWhileNobodyListens) {
  int built = 0;
  // Counts its calls, so that any needless formatting shows.
  const auto costly = [&] { return ++built; };
  TELog(TELogCategory::Internal, "%d", costly);
  TEPowerLog("Event", "key", costly);
  EXPECT_FALSE(TEAssert(false, "%d", costly));
  EXPECT_EQ(built, 0);
}

TEST(Log, SendsFailedChecksToTheAssertCallbackOrElseToTheLog) {
  const LogRecorder log;
  EXPECT_TRUE(TEAssert(string("present"), "passed"));
  TEAssert(TEString(), "first");
  TEAdServerSetAssertCallback(nullptr, nullptr);
  // With the assert callback gone, the message goes to the internal log category instead.
  TEAssert(false, "second");
  EXPECT_THAT(log.assertions(), ElementsAre("first"));
  EXPECT_THAT(log.lines("TevraInternalLogging"), ElementsAre("second"));
}

template <int kIdentity>
void expectOwnContext(void* context, PLStringRef, PLStringRef) {
  // A callback and its context must change together. If they were stored separately, one thread's
  // callback could meet the other's context here.
  EXPECT_EQ(*static_cast<int*>(context), kIdentity);
  // Both setters are called from inside a callback, which would deadlock if a plain lock were held
  // around the call.
  TEAdServerSetAssertCallback(nullptr, nullptr);
  TEAdServerSetLoggingCallback(expectOwnContext<kIdentity>, context);
}

TEST(Log, ACallbackGetsItsOwnContextAndMayReplaceItself) {
  int contexts[] = {0, 1};
  const auto logThrough = [](TELoggingCallback callback, int* context) {
    for (int i = 0; i < 2000; ++i) {
      TEAdServerSetLoggingCallback(callback, context);
      TELog(TELogCategory::Internal, "line");
    }
  };
  // Joined at the end of the scope, before the contexts that it uses go away.
  const std::jthread other(logThrough, expectOwnContext<0>, &contexts[0]);
  logThrough(expectOwnContext<1>, &contexts[1]);
}

TEST(Log, APowerRecordNamesItsEventUnlessAPairDoes) {
  const LogRecorder log;
  TEPowerLogWithObjectsAndKeys(PLSTR("Flush"), nullptr);
  // Here each value precedes its key, and a null ends the list. TEPowerLog below takes the key
  // first.
  TEPowerLogWithObjectsAndKeys(PLSTR("Send"), PLSTR("Start"), PLSTR("event"), PLSTR("x"), PLSTR("URL"), nullptr);
  TEPowerLog("Send", "event", "Start", "URL", "x");

  const auto lines = log.lines("TevraPowerLogging");
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "Flush: " + text(dictionary({{"event", "Flush"}})));
  // The pair replaces the event inside the record, but the line still starts with the name,
  // "Send".
  EXPECT_EQ(lines[1], "Send: " + text(dictionary({{"event", "Start"}, {"URL", "x"}})));
  EXPECT_EQ(lines[2], lines[1]);
}

TEST(Log, APowerRecordEndsAtAMissingKey) {
  const LogRecorder log;
  // The null stands where a key belongs, so reading stops there. The pair beyond it is dropped,
  // and the record is still logged.
  TEPowerLogWithObjectsAndKeys(PLSTR("Flush"), PLSTR("no key"), nullptr, PLSTR("beyond"), PLSTR("the end"), nullptr);
  EXPECT_THAT(log.lines("TevraPowerLogging"), ElementsAre("Flush: " + text(dictionary({{"event", "Flush"}}))));
  EXPECT_THAT(log.assertions(), ElementsAre("In TEPowerLogWithObjectsAndKeys, key may not be NULL"));
}

TEST(Log, APowerRecordNeedsAName) {
  const LogRecorder log;
  TEPowerLogWithObjectsAndKeys(nullptr, nullptr);
  // Without a name there is no record at all, just the failed check.
  EXPECT_THAT(log.lines(), IsEmpty());
  EXPECT_THAT(log.assertions(), ElementsAre("In TEPowerLogWithObjectsAndKeys, eventName may not be NULL"));
}

}  // namespace
}  // namespace test
