/*
 * Checks that events outlive the process: what one launch leaves in the persistence manager is
 * restored and sent by the next. A test is a series of launches over the same sandbox, most of
 * them ending in a kill. Within a launch it reports events, gives the delayed save time with
 * awaitSave(), and compares what the server received with what is stored. Some tests change the
 * stored value or the database file in between, to show that damage costs no more than what was
 * damaged and does not stop later saves.
 */
#include "foundation/TEPreferences.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TEPersistenceManager.h"
#include "services/storage/TESQLiteDatabase.h"
#include "tests/end_to_end/EventFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace testing;

constinit const TEKey kStoreKey{"kTEAdServerEventPersistenceKey"};
constexpr LaunchOptions kKilled{.isKilled = true};

class StoredEvents : public EventFixture {
 protected:
  /// So that events stay pending.
  void startBatching() {
    // Enabled before the start, so that events restored from an earlier launch stay pending as
    // well.
    TEAdServerEnableBatchedEvents();
    start();
    clock.advance(10s);
  }

  // Saves are delayed, so this belongs between a change to the queue and a look at the store or
  // the end of the launch.
  void awaitSave() { clock.advance(5s); }

  TEArray stored() {
    TELockedValue<TEValue> value;
    TEPersistenceManager::sharedInstance().getValue(
        kStoreKey, [&](PLStringRef, PLTypeRef found, PLErrorRef) { value.set(found); });
    // The answer comes through the callback, which writes to the local `value`; it has to be in
    // before the function reads the value and returns.
    clock.settle();
    return TEArray::from(value.get());
  }

  std::vector<std::string> storedLabels() {
    std::vector<std::string> labels;
    for (const TEDictionary& event : stored().all<TEDictionary>()) {
      labels.push_back(text(event.dictionary(PLSTR("request")).string(keys::errorMessage)));
    }
    return labels;
  }

  void store(PLTypeRef value) {
    TEPersistenceManager::sharedInstance().setValue(kStoreKey, value);
    clock.settle();
  }
};

TEST_F(StoredEvents, SurviveAKillWhetherPendingOrInFlightAndAreThenGone) {
  launch(kKilled, [&] {
    start();
    report("delivered");
    clock.settle();
    server.hold(kOrdinary);
    reportMany(12);
    awaitSave();
    // These are "delivered" and the ten that fill the places in flight. "10" and "11" have not
    // been sent at all when the kill comes.
    EXPECT_THAT(arrived(), SizeIs(11));
  });
  launch(kKilled, [&] {
    start();
    EXPECT_THAT(arrived(), UnorderedElementsAre("0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"));
    // Saves that the twelve have been delivered; otherwise the third launch would find and send
    // them again.
    awaitSave();
  });
  launch([&] {
    start();
    EXPECT_THAT(arrived(), IsEmpty());
  });
}

TEST_F(StoredEvents, KeepAnImpressionThroughAnOutage) {
  launch(kKilled, [&] {
    server.setAds({bannerAd("a")});
    start();
    const TEString ad = deliveredAd();
    // From here on nothing can be delivered, so the impression can reach the server only by way of
    // the store.
    server.refuseConnections();
    TEAdServerAdShouldImpress(ad);
    awaitSave();
  });
  launch([&] {
    start();
    ASSERT_THAT(sent(kTERequestType_LogImpression), SizeIs(1));
    const Request impression = server.requests(kTERequestType_LogImpression)[0];
    EXPECT_THAT(impression.message.dictionary(keys::metaData), HasEntry("impressionIdentifierData", bytes("a")));
    EXPECT_EQ(impression.header("bundleID"), "test.client");
  });
}

TEST_F(StoredEvents, AreSentThreeTimesInAllLaunchesTogether) {
  server.answer(kOrdinary, status(500));
  launch(kKilled, [&] {
    start();
    report("a");
    // The attempts come at 0 and 30 s, and the third would be due at 90 s. The count is kept with
    // the event, so the next launch has one attempt left and not three.
    clock.advance(40s);
    EXPECT_THAT(arrived(), SizeIs(2));
  });
  launch([&] {
    start();
    clock.advance(1h);
    EXPECT_THAT(arrived(), SizeIs(1));
  });
}

TEST_F(StoredEvents, AreNotOverwrittenBeforeTheyAreRestored) {
  launch(kKilled, [&] {
    startBatching();
    report("old");
    awaitSave();
  });
  launch(kKilled, [&] {
    TEAdServerEnableBatchedEvents();
    // With the store's queue suspended, the old events cannot be read. A save at this point would
    // replace them with "early" alone, so none may happen until they have been restored.
    TEWorkQueue& store = TEPersistenceManager::sharedInstance().getWorkQueue();
    store.suspend();
    start();
    report("early");
    awaitSave();
    EXPECT_THAT(log.lines(), Not(Contains(StartsWith("Persisting"))));

    store.resume();
    clock.settle();
    // Restored events are lined up behind those reported in the meantime.
    EXPECT_THAT(storedLabels(), ElementsAre("early", "old"));
  });
  launch([&] {
    start();
    EXPECT_THAT(arrived(), UnorderedElementsAre("early", "old"));
  });
}

TEST_F(StoredEvents, AreSavedOnceForABurst) {
  startBatching();
  const auto saves = [&] {
    return std::ranges::count_if(log.lines("TevraServerEventLogging"),
                                 [](const std::string& line) { return line.starts_with("Persisting"); });
  };
  // Starting up may have saved already, so only the difference counts.
  const auto before = saves();
  reportMany(200);
  awaitSave();
  EXPECT_LE(saves() - before, 2);
  EXPECT_EQ(stored().size(), 200);
}

TEST_F(StoredEvents, LeaveOutOptOutsAndServersOnLocalhost) {
  launch(kKilled, [&] {
    startBatching();
    server.hold(kTERequestType_OptOut);
    report("", kTERequestType_OptOut);
    report("", kOrdinary, url("http://localhost:1"));
    // Begins like localhost but is another host, so it must be kept. Two of the three events are
    // stored in this launch, and after the next start this one alone is left.
    report("", kOrdinary, url("http://localhost.invalid:1"));
    awaitSave();
    EXPECT_EQ(stored().size(), 2);
  });
  launch([&] {
    startBatching();
    EXPECT_THAT(stored().all<TEDictionary>(), ElementsAre(HasEntry("originalServerURL", "http://localhost.invalid:1")));
  });
}

TEST_F(StoredEvents, IncludeAManifestRequestOnlyWhileItIsInFlight) {
  start();
  server.hold(kTERequestType_ServerManifest);
  TEAdServerRequestManifest(nullptr, kDeviceModel, nullptr, nullptr);
  // This event is delivered before the save and is therefore not in the list itself; it is there
  // to bring the save about.
  report("cause for a save");
  awaitSave();
  EXPECT_THAT(stored().all<TEDictionary>(), ElementsAre(HasEntry("requestType", kTERequestType_ServerManifest)));

  server.release(kTERequestType_ServerManifest);
  awaitSave();
  EXPECT_TRUE(stored().empty());
}

TEST_F(StoredEvents, ThatAreDamagedDoNotTakeTheOthersAlong) {
  launch(kKilled, [&] {
    startBatching();
    report("sound");
    awaitSave();
    const TEDictionary sound = TEDictionary::from(stored().at(0));
    const TEMutableArray events = array({"no event"});
    // Each entry spoils one field of a sound event: another version, a wrong type, a missing value
    // or a type number out of range.
    for (const auto& [key, value] : std::initializer_list<TEMutableDictionary::Entry>{
             {"version", 2},
             {"originalServerURL", 7},
             {"request", nullptr},
             {"request", dictionary({{"errorMessage", 7}})},
             {"requestType", nullptr},
             {"requestType", 99},
         }) {
      // A fresh deep copy each time, so that the damages do not add up and `sound` stays as it
      // was.
      const TEMutableDictionary damaged = TEDeepCopy(sound);
      damaged.set(key, value);
      events.append(damaged);
    }
    // Last in the array, so that it is reached only if the damaged ones before it do not end the
    // restoring.
    events.append(sound);
    store(events);
  });
  launch([&] {
    start();
    EXPECT_THAT(arrived(), ElementsAre("sound"));
    awaitSave();
    EXPECT_TRUE(stored().empty());
  });
}

TEST_F(StoredEvents, OfAnotherShapeAreReplaced) {
  launch(kKilled, [&] {
    startBatching();
    store(dictionary());
  });
  launch([&] {
    startBatching();
    EXPECT_THAT(log.lines(), Contains(StartsWith("Persisted event data had invalid format")));
    EXPECT_THAT(stored(), IsValue(array()));
  });
}

TEST_F(StoredEvents, ThatAreNoPropertyListDoNotKeepNewOnesFromBeingSaved) {
  // Creates the database and the table, without which the update below would fail.
  launch(kKilled, [&] { startBatching(); });
  betweenLaunches([] {
    TESQLiteDatabase database;
    ASSERT_TRUE(database.open(sandbox() / "tevrakit.persistence.db"));
    ASSERT_TRUE(database.execute("update key_value_store set value = x'00'"));
  });
  launch([&] {
    startBatching();
    report("new");
    awaitSave();
    EXPECT_EQ(stored().size(), 1);
  });
}

TEST_F(StoredEvents, SavedAfterTheirFileWasDamagedArriveAfterARelaunch) {
  const std::filesystem::path file = sandbox() / "tevrakit.persistence.db";
  const auto changeSchema = [&] {
    TESQLiteDatabase database;
    ASSERT_TRUE(database.open(file));
    // The file remains a valid database, so this damage shows only when a statement names the
    // column.
    ASSERT_TRUE(database.execute("drop table key_value_store; create table key_value_store (key text primary key);"));
  };
  const std::pair<const char*, std::function<void()>> damages[] = {
      {"file is not a database", [&] { writeFile(file, std::string(8192, '?')); }},
      {"database disk image is malformed", [&] { resize_file(file, file_size(file) / 2); }},
      {"no such column: value", changeSchema},
  };
  // Each round takes three launches: one saves an event that the damage destroys, one has to
  // notice the damage and save anew, and one has to receive what was saved.
  for (const auto& [reason, damage] : damages) {
    SCOPED_TRACE(reason);
    launch(kKilled, [&] {
      startBatching();
      report("lost");
      awaitSave();
    });
    betweenLaunches(damage);
    launch(kKilled, [&] {
      startBatching();
      report("saved");
      awaitSave();
      EXPECT_THAT(storedLabels(), ElementsAre("saved"));
      EXPECT_THAT(log.lines("TevraInternalLogging"),
                  Contains(AllOf(HasSubstr(reason), HasSubstr("What it held is lost."))));
    });
    launch([&] {
      start();
      EXPECT_THAT(arrived(), ElementsAre("saved"));
      // Saves that "saved" has been delivered, so that it is not still waiting in the next round.
      awaitSave();
    });
  }
}

TEST_F(StoredEvents, AreDroppedOnceWhenAPreferenceSaysSo) {
  const PLStringRef preference = PLSTR("AdServerDeletePersistedEventsOnNextLaunch");
  launch(kKilled, [&] {
    startBatching();
    report("a");
    awaitSave();
    TESetPreference(preference, true);
  });
  launch([&] {
    start();
    EXPECT_THAT(arrived(), IsEmpty());
    EXPECT_THAT(stored(), IsValue(array()));
    // The launch that drops the events also resets the preference, so later launches keep theirs.
    EXPECT_THAT(TECopyPreference(preference), IsValue(false));
  });
}

TEST_F(StoredEvents, ThatNeedAUserDoNotBlockAHostThatAsksForAnAdFirst) {
  constexpr TEProtocolRequestType kTile = kTERequestType_LogTileImpressionEvent;
  launch(kKilled, [&] {
    initialize();
    setCacheDirectory();
    report("", kTile);
    awaitSave();
  });
  launch([&] {
    initialize();
    setCacheDirectory();
    clock.settle();
    // The restored event still lacks its user here. An ad request must get through all the same,
    // and the event follows once the user is set.
    EXPECT_GT(requestAd(), 0);
    EXPECT_THAT(sent(kTile), IsEmpty());
    setUser();
    EXPECT_THAT(sent(kTile), SizeIs(1));
  });
}

}  // namespace
}  // namespace test
