/*
 * Drives the key-value store through its callbacks and checks its SQLite file from outside through
 * a second connection. Requests made before a load wait for it; afterwards they are answered with
 * a value or an error. Tests that need a new process run their steps in launches that share one
 * sandbox, so only the file and the preferences carry over. The later tests take away room, locks
 * or the process itself and check which rows survive.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <semaphore>

#include "foundation/TEErrors.h"
#include "foundation/TEPreferences.h"
#include "services/storage/TEPersistenceManager.h"
#include "tests/support/Files.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Relaunch.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr int32_t kKilobyte = 1024;

struct Answer {
  TEValue value;
  TEError error;
};

// Checks the error as well, so a failed read does not pass for a stored null.
MATCHER_P(Gives, expected, "") {
  *result_listener << "where the value is " << arg.value << " and the error " << arg.error;
  return !arg.error && PLEqual(arg.value, TEBoxed(expected));
}

MATCHER(Succeeds, "") {
  return !arg.error;
}

// All failures of the store share this domain and code; the log tells them apart.
MATCHER(Fails, "") {
  return PLEqual(PLErrorGetDomain(arg.error), TEErrorDomain) && PLErrorGetCode(arg.error) == -1003;
}

// The byte tells two values apart where one replaces the other.
TEData filler(int kilobytes, char byte = 'x') {
  return bytes(std::string(kilobytes * kKilobyte, byte));
}

class Persistence : public testing::Test {
 protected:
  static TEPersistenceManager& store() { return TEPersistenceManager::sharedInstance(); }
  static std::filesystem::path file() { return sandbox() / "tevrakit.persistence.db"; }

  // The load is queued, so this settles before anything looks at the file or the log.
  static void load(int32_t maximumSize = 1024 * kKilobyte) {
    store().postLoad(fileURL(sandbox()), maximumSize);
    ManualClock::settle();
  }

  /// A second answer throws, which is reported as a failed check.
  static TEKeyValueCallback answering(std::future<Answer>& future) {
    // Shared with the callback, which outlives this function. If the store drops the callback
    // unanswered, the promise breaks and the waiting `get` throws instead of hanging.
    const auto promise = std::make_shared<std::promise<Answer>>();
    future = promise->get_future();
    return [promise](PLStringRef, PLTypeRef value, PLErrorRef error) { promise->set_value({value, error}); };
  }

  // Blocks until the answer is there, so it needs an earlier load: a request made before one would
  // wait for good.
  static Answer get(std::string_view key) {
    std::future<Answer> answer;
    store().getValue(string(key), answering(answer));
    return answer.get();
  }

  static Answer set(std::string_view key, const TEBoxed& value, PLAbsoluteTime expiration = -1) {
    std::future<Answer> answer;
    store().setValue(string(key), value, answering(answer), expiration);
    return answer.get();
  }

  /// Works on the file behind the store's back, and returns the first column.
  static std::vector<std::string> sql(const char* text) {
    TESQLiteDatabase database;
    EXPECT_TRUE(database.open(file()));
    TESQLiteStatement statement = database.prepare(text);
    std::vector<std::string> rows;
    TESQLiteStatement::Step step{};
    while ((step = statement.step()) == TESQLiteStatement::Step::Row)
      rows.emplace_back(statement.blobAt(0).value_or(""));
    // A lock or a damaged file ends the loop too, and would otherwise look like a short result.
    EXPECT_EQ(step, TESQLiteStatement::Step::Done) << database.errorMessage();
    return rows;
  }

  static std::vector<std::string> storedKeys() { return sql("select key from key_value_store order by key"); }

  ManualClock clock;
  LogRecorder log;
};

TEST_F(Persistence, KeepsValuesAcrossARelaunch) {
  // Would end the statement and drop the table if keys were pasted into the SQL text.
  const std::string hostileKey = "'; drop table key_value_store; --";
  const TEValue state = json(R"({"ads": [{"id": "é", "plays": 3}], "share": 0.25})");
  launch([&] {
    load();
    EXPECT_THAT(set(hostileKey, "replaced"), Succeeds());
    EXPECT_THAT(set(hostileKey, state), Gives(state));
    EXPECT_THAT(set("emptied", "replaced"), Succeeds());
    EXPECT_THAT(set("emptied", nullptr), Succeeds());
  });
  launch([&] {
    load();
    const Answer answer = get(hostileKey);
    EXPECT_THAT(answer, Gives(state));
    // Containers inside a stored value must come back mutable at each level, not just the
    // outermost.
    EXPECT_TRUE(TEMutableDictionary::from(TEDictionary::from(answer.value).mutableArray(PLSTR("ads")).at(0)));
    EXPECT_THAT(get("emptied"), Gives(nullptr));
    EXPECT_THAT(get("never stored"), Gives(nullptr));
    // A stored null keeps its row, although reading it gives the same answer as a key that was
    // never stored.
    EXPECT_THAT(storedKeys(), ElementsAre(hostileKey, "emptied"));
  });
}

TEST_F(Persistence, PerformsEarlyRequestsInOrderAtTheLoad) {
  std::future<Answer> before, stored, after;
  store().getValue(PLSTR("key"), answering(before));
  store().setValue(PLSTR("key"), PLSTR("value"), answering(stored));
  store().getValue(PLSTR("key"), answering(after));
  // A load without a directory must leave the requests waiting instead of failing them.
  store().postLoad(nullptr, kKilobyte);
  clock.settle();
  EXPECT_EQ(before.wait_for(0s), std::future_status::timeout);

  load();
  EXPECT_THAT(before.get(), Gives(nullptr));
  EXPECT_THAT(stored.get(), Succeeds());
  EXPECT_THAT(after.get(), Gives("value"));

  // Once the file is open, another load changes neither the place nor the limit; a limit of 0
  // would leave no room for the next value.
  store().postLoad(fileURL(sandbox() / "elsewhere"), 0);
  EXPECT_THAT(set("key", "still open"), Succeeds());
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(Persistence, FailsEveryRequestWhileItCannotOpenItsFile) {
  // Makes the path an ordinary file, so the first case below cannot use it as a directory.
  writeFile(file(), std::string(8 * kKilobyte, '?'));
  std::future<Answer> early;
  store().getValue(PLSTR("key"), answering(early));

  const std::pair<TEURL, const char*> cases[] = {
      {fileURL(file() / "below a file"), "Unable to open persistence database: unable to open database file"},
      {url("https://example.com/cache"), "Unable to get filesystem path for database URL"},
  };
  for (const auto& [directory, message] : cases) {
    store().postLoad(directory, 1024 * kKilobyte);
    EXPECT_THAT(set("key", "value"), Fails());
    EXPECT_THAT(get("key"), Fails());
    EXPECT_THAT(log.lines("TevraInternalLogging"), Contains(StartsWith(message)));
  }
  // The request from before the first load gets the failure too, and is not kept for a later
  // attempt.
  EXPECT_THAT(early.get(), Fails());
}

TEST_F(Persistence, FailsOnKeysAndValuesThatHaveNoStoredForm) {
  load();
  set("kept", "value");
  // A URL is no property list type. The refusal must come before the old row is touched.
  EXPECT_THAT(set("kept", url("https://example.com/not-a-property-list")), Fails());
  EXPECT_THAT(get("kept"), Gives("value"));

  for (const char* damage : {"update key_value_store set value = x'62706c6973743030ff'",
                             "update key_value_store set value = x''", "update key_value_store set value = 7"}) {
    set("kept", string("sound"));
    // A sound value was stored just before, so the failed read comes from this damage and not from
    // the previous round.
    sql(damage);
    EXPECT_THAT(get("kept"), Fails()) << damage;
  }

  const uint16_t loneSurrogate = 0xD800;
  std::future<Answer> answer;
  store().getValue(TEAdopt(PLStringCreateWithCharacters(&loneSurrogate, 1)), answering(answer));
  EXPECT_THAT(answer.get(), Fails());
  // Neither of these two calls has a callback that could report the failure, so the assertion in
  // the log is its only trace.
  store().getValue(PLSTR("kept"), nullptr);
  store().setValue(nullptr, PLSTR("value"));
  EXPECT_THAT(log.assertions(),
              ElementsAre(HasSubstr("as a string for lookup"), HasSubstr("valid callback"), HasSubstr("valid key")));
}

TEST_F(Persistence, DropsExpiredEntriesAtTheNextStoreOrLoad) {
  launch([&] {
    load();
    set("minute", 1, clock.now() + 60);
    set("hour", 2, clock.now() + 3600);
    set("never", 3, 0);
    clock.advance(61s);
    // Reading does not look at the expiration, so an entry one second past its time is still
    // returned until a store or a load removes it.
    EXPECT_THAT(get("minute"), Gives(1));
    set("other", 4);
    EXPECT_THAT(storedKeys(), ElementsAre("hour", "never", "other"));
  });
  // The hour began before the 61 seconds of the first launch, so that entry is now overdue, and
  // the load alone must remove it.
  launch({.after = 1h}, [&] {
    load();
    EXPECT_THAT(storedKeys(), ElementsAre("never", "other"));
  });
}

TEST_F(Persistence, EvictsTheLeastRecentlyUsedUntilThereIsRoom) {
  launch([&] {
    load(400 * kKilobyte);
    for (const char* key : {"a", "b", "c"}) set(key, filler(100));
    // Gives the rows distinct old times in the order they were stored. Reading `a` next makes it
    // the newest and leaves `b` as the first to go.
    sql("update key_value_store set access_time = '2001-01-01 00:00:0' || rowid");
    get("a");

    EXPECT_THAT(set("d", filler(100)), Succeeds());
    EXPECT_THAT(storedKeys(), ElementsAre("a", "c", "d"));

    // A new value takes the room of the one it replaces.
    EXPECT_THAT(set("d", filler(150)), Succeeds());
    // 100, 100 and 150 KiB fit into 400. If the old 100 of `d` were counted as well, the sum would
    // be 450 and `c` would be evicted for nothing.
    EXPECT_THAT(storedKeys(), ElementsAre("a", "c", "d"));
    EXPECT_LE(file_size(file()), 400 * kKilobyte);
  });
  launch([&] {
    // A lower limit applies at the load: 350 KiB is too much for 300, and `c` is the one not used
    // since its time was set back.
    load(300 * kKilobyte);
    EXPECT_THAT(storedKeys(), ElementsAre("a", "d"));
  });
}

TEST_F(Persistence, AValueNearTheLimitIsEitherStoredOrCostsOnlyItsOwnKey) {
  constexpr int kLimit = 63;
  load(kLimit * kKilobyte);
  int refusals = 0;
  // Goes from 33 to 64 KiB, from sizes that fit to one above the limit itself.
  for (int size = kLimit - 30; size <= kLimit + 1; ++size) {
    SCOPED_TRACE(size);
    set("bystander", 1);
    set("large", 2);
    if (set("large", filler(size)).error) {
      ++refusals;
      // The refused value has cost the old one under its key, but the bystander is still there.
      EXPECT_THAT(storedKeys(), ElementsAre("bystander"));
    } else {
      EXPECT_THAT(storedKeys(), Contains("large"));
    }
  }
  // Where refusals begin depends on how SQLite fills its pages, so only a range is fixed: both
  // outcomes must occur among the 32 sizes.
  EXPECT_THAT(refusals, testing::AllOf(testing::Gt(2), testing::Lt(30)));
  EXPECT_THAT(log.lines(), Contains(StartsWith("Unable to free up enough space to store")).Times(refusals));
}

TEST_F(Persistence, NeverEvictsAValueToMakeRoomForItselfThoughTheClockWasSetBack) {
  load(63 * kKilobyte);
  for (int size = 10; size <= 35; ++size) {
    SCOPED_TRACE(size);
    sql("delete from key_value_store");
    // An access time far in the future makes each new row look like the least recently used one,
    // which eviction by time alone would pick first.
    sql("insert into key_value_store values ('old', zeroblob(20000), 0, '2999-01-01 00:00:00')");
    EXPECT_THAT(set("new", filler(size)), Succeeds());
    EXPECT_THAT(storedKeys(), Contains("new"));
  }
}

TEST_F(Persistence, EvictsARowThatHasNoKey) {
  load(100 * kKilobyte);
  // In SQL, null equals nothing, so a delete that compares keys would miss this row, and it alone
  // is larger than the limit.
  sql("insert into key_value_store values (null, zeroblob(200000), 0, 0)");
  EXPECT_THAT(set("key", "value"), Succeeds());
  EXPECT_THAT(storedKeys(), ElementsAre("key"));
}

TEST_F(Persistence, NeitherWipesNorTrustsAFileWhoseVersionItCannotRead) {
  // Static because the logging callback is a plain function without captures and has to reach the
  // connection.
  static TESQLiteDatabase otherProcess;
  ASSERT_TRUE(otherProcess.open(file()));
  // The file has another schema version, which normally means starting afresh, but the exclusive
  // lock keeps the store from reading it.
  ASSERT_TRUE(otherProcess.execute(
      "create table key_value_store (key, value, expiration_time, access_time); pragma user_version = 1;"
      "insert into key_value_store (key) values ('kept'); begin exclusive;"));

  // The lock goes just after the version could not be read.
  TEAdServerSetLoggingCallback([](void*, PLStringRef, PLStringRef) { otherProcess.execute("commit;"); }, nullptr);
  load();
  // Though the lock is gone by now, the store must stay closed for this launch rather than take an
  // unread version for a wrong one and clear the table.
  EXPECT_THAT(get("kept"), Fails());
  EXPECT_THAT(storedKeys(), ElementsAre("kept"));
  EXPECT_THAT(sql("pragma user_version"), ElementsAre("1"));
}

TEST_F(Persistence, LeavesAFileThatAnotherProcessHasLockedUntilTheNextLaunch) {
  launch([&] {
    load();
    set("kept", "value");
  });
  TESQLiteDatabase otherProcess;
  // The connection lives outside the launches, so its lock lasts through the whole second one.
  betweenLaunches([&] {
    ASSERT_TRUE(otherProcess.open(file()));
    ASSERT_TRUE(otherProcess.execute("begin exclusive;"));
  });
  launch([&] {
    load();
    EXPECT_THAT(get("kept"), Fails());
    EXPECT_THAT(set("kept", "replaced"), Fails());
    EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("is lost"))));
  });
  betweenLaunches([&] { ASSERT_TRUE(otherProcess.execute("rollback;")); });
  launch([&] {
    load();
    EXPECT_THAT(get("kept"), Gives("value"));
  });
}

TEST_F(Persistence, KeepsWhatItHadWhenTheDiskIsFull) {
  load(400 * kKilobyte);
  set("events", filler(200, 'a'));

  rlimit former{};
  getrlimit(RLIMIT_FSIZE, &former);
  // The file may not grow beyond its present size, which acts like a full disk.
  const rlimit full{file_size(file()), former.rlim_max};
  // By default this signal ends the process; when it is ignored, the write fails with an error the
  // store can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &full);
  const Answer answer = set("events", filler(300, 'b'));
  // Lifted before any check, as the limit holds for every file the process writes.
  setrlimit(RLIMIT_FSIZE, &former);

  EXPECT_THAT(answer, Fails());
  EXPECT_TRUE(PLEqual(get("events").value, filler(200, 'a')));
  EXPECT_THAT(set("events", filler(300, 'b')), Succeeds());
}

TEST_F(Persistence, LosesNothingWhenKilledWhileMakingRoom) {
  launch({.isKilled = true}, [&] {
    load(400 * kKilobyte);
    set("events", filler(100));
    set("ads", filler(200));

    static std::binary_semaphore hasEvicted(0);
    TEAdServerSetLoggingCallback(
        [](void*, PLStringRef, PLStringRef message) {
          // Stops the store's thread after the eviction and before the new value is committed. The
          // loop is needed because `pause` returns after a handled signal.
          if (!text(message).starts_with("[Evict] Finished")) return;
          hasEvicted.release();
          for (;;) pause();
        },
        nullptr);
    // 300 KiB for `events` and 200 for `ads` exceed 400, so `ads` has to go first.
    store().setValue(PLSTR("events"), filler(300));
    hasEvicted.acquire();
  });
  launch([&] {
    load(400 * kKilobyte);
    // Eviction and store must be one transaction: killed between them, both old values are still
    // there.
    EXPECT_TRUE(PLEqual(get("events").value, filler(100)));
    EXPECT_THAT(storedKeys(), ElementsAre("ads", "events"));
    EXPECT_THAT(sql("pragma integrity_check"), ElementsAre("ok"));
  });
}

TEST_F(Persistence, VacuumsWhenMoreThanThirtyDaysHavePassed) {
  const auto vacuums = [&] {
    load();
    return testing::Value(log.lines(), Contains("Performing vacuum on database."));
  };
  launch([&] {
    EXPECT_FALSE(vacuums());
    set("shrinks", filler(500));
    set("shrinks", 1);
  });
  // Exactly 30 days is not yet enough; the launch one second later crosses the line.
  launch({.after = std::chrono::days(30)}, [&] { EXPECT_FALSE(vacuums()); });
  launch({.after = 1s}, [&] {
    EXPECT_TRUE(vacuums());
    // The row of 500 KiB was replaced by a small one, but its pages stay in the file until a
    // vacuum gives them back.
    EXPECT_LT(file_size(file()), 100 * kKilobyte);
    EXPECT_THAT(get("shrinks"), Gives(1));
  });
  // The vacuum has renewed its date, so the next launch does not repeat it.
  launch([&] { EXPECT_FALSE(vacuums()); });
}

TEST_F(Persistence, StartsAfreshOnAnotherSchemaVersionOrOnRequest) {
  // Each launch reports whether it found the value of the one before and leaves one for the next,
  // so a false means that the data was cleared in between.
  const auto findsAValueAndLeavesOne = [&] {
    load();
    const bool found = get("key").value;
    EXPECT_THAT(set("key", "value"), Succeeds());
    return found;
  };
  launch(findsAValueAndLeavesOne);

  betweenLaunches([&] { sql("pragma user_version = 1"); });
  launch([&] {
    EXPECT_FALSE(findsAValueAndLeavesOne());
    EXPECT_THAT(log.lines(), Not(Contains(StartsWith("No last vacuum date record."))));
    // Takes effect at the next load and is used up by it: the launch after this finds nothing, the
    // last one finds its value again.
    TESetPreference(PLSTR("ClearPersistedDataOnNextLaunch"), true);
  });
  launch([&] { EXPECT_FALSE(findsAValueAndLeavesOne()); });
  launch([&] { EXPECT_TRUE(findsAValueAndLeavesOne()); });
}

}  // namespace
}  // namespace test
