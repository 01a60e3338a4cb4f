#include <sqlite3.h>

#include <deque>
#include <set>

#include "protocol_dictionary/TEMessageKeys.h"
#include "tests/faults/BusyHost.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace testing;

constexpr const char* kSaveBegins = "log Persisting ";
constexpr const char* kSaveIsComplete = "log Stored value for 'kTEAdServerEventPersistenceKey'";
constexpr TEProtocolRequestType kEventTypes[] = {kTERequestType_LogImpression, kTERequestType_LogPassEvent};

/// The host is killed when it has printed these lines, and a random number of further ones.
struct Moment {
  std::vector<const char*> after;
  int mostLines;
};

const Moment kMoments[] = {
    {{kSaveIsComplete, kSaveIsComplete}, 100},  // With impressions among the saved events.
    {{}, 100},                                  // While starting.
    {{kSaveBegins}, 10},                        // While saving.
    {{kSaveIsComplete, "shows "}, 2000},        // At work.
};

/// What the hosts did, set against what the server has answered. Any thread.
class Ledger {
 public:
  void beginLaunch() {
    const std::lock_guard lock(mutex_);
    unsaved_.clear();
    saves_.clear();
  }

  void hearHost(const std::string& line) {
    const std::lock_guard lock(mutex_);
    const std::string label = line.substr(line.find(' ') + 1);
    if (line.starts_with("shows ")) ++showings_[label];
    if (line.starts_with("reported ")) unsaved_.push_back(label);
    if (line.starts_with(kSaveBegins)) saves_.push_back(std::exchange(unsaved_, {}));
    if (line.starts_with(kSaveIsComplete)) completeSave();
  }

  void hearServer(const TEDictionary& event) {
    const std::lock_guard lock(mutex_);
    const TEDictionary metaData = event.dictionary(keys::metaData);
    const std::string label = metaData ? std::string(TEPLDataBytes(metaData.data(keys::impressionIdentifierData)))
                                       : text(event.string(keys::serialNumber));
    delivered_.insert(label);
    owed_.erase(label);
    // An event may arrive twice, and the server knows it again by its sequence numbers.
    if (metaData) {
      impressions_[label].emplace(metaData.int32(keys::impressionSequence), metaData.int32(keys::messageSequence));
    }
  }

  /// The events that were enqueued before a completed save, and have yet to reach the server.
  size_t owedCount() const {
    const std::lock_guard lock(mutex_);
    return owed_.size();
  }

  /// The ads that were counted more often than they were shown.
  std::vector<std::string> overcounted() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> ads;
    for (const auto& [ad, impressions] : impressions_) {
      if (impressions.size() > showings_[ad]) ads.push_back(ad);
    }
    return ads;
  }

 private:
  using SequenceNumbers = std::pair<std::optional<int32_t>, std::optional<int32_t>>;

  void completeSave() {
    for (const std::string& label : saves_.at(0)) {
      if (!delivered_.contains(label)) owed_.insert(label);
    }
    saves_.pop_front();
  }

  mutable std::mutex mutex_;
  std::vector<std::string> unsaved_;
  std::deque<std::vector<std::string>> saves_;  ///< Begun and not complete, each with the events that are new in it.
  std::set<std::string> owed_;
  std::set<std::string> delivered_;
  std::map<std::string, size_t> showings_;
  std::map<std::string, std::set<SequenceNumbers>> impressions_;
};

/// It checks a copy, which leaves an unfinished transaction for the library to roll back.
std::string integrityOfStore() {
  const std::filesystem::path copies = sandbox() / "copies";
  remove_all(copies);
  create_directory(copies);
  for (const char* name : {"tevrakit.persistence.db", "tevrakit.persistence.db-journal"}) {
    if (exists(sandbox() / name)) copy_file(sandbox() / name, copies / name);
  }

  sqlite3* database = nullptr;
  sqlite3_open((copies / "tevrakit.persistence.db").c_str(), &database);
  std::string verdict;
  const auto append = [](void* out, int, char** row, char**) {
    return static_cast<std::string*>(out)->append(*row), 0;
  };
  if (sqlite3_exec(database, "PRAGMA integrity_check", append, &verdict, nullptr) != SQLITE_OK) {
    verdict = sqlite3_errmsg(database);
  }
  sqlite3_close(database);
  return verdict;
}

class Kill : public BusyHostFixture {
 protected:
  Kill() {
    serveAds("{}");
    for (const TEProtocolRequestType type : kEventTypes) {
      server.answer(type, [this](const Request& request) { return ledger.hearServer(request.message), Answer(); });
    }
  }

  /// Events that the server stalls pile up in the host, and die with it unless they are saved.
  BusyHost launch(bool stallsEvents) {
    for (const TEProtocolRequestType type : kEventTypes) stallsEvents ? server.hold(type) : server.release(type);
    server.forgetRequests();
    ledger.beginLaunch();
    return {server.url(), "main", [this](const std::string& line) { ledger.hearHost(line); }};
  }

  Ledger ledger;
};

TEST_F(Kill, LosesNoSavedEventAndInventsNoImpression) {
  for (int run = 0; run < runCount(4); ++run) {
    SCOPED_TRACE("in run " + std::to_string(run));
    BusyHost host = launch(run % 3 != 2);
    const Moment& moment = kMoments[run % std::size(kMoments)];
    for (const char* line : moment.after) host.runUntilLine(line);
    host.runForLines(randomUpTo(moment.mostLines));

    ASSERT_EQ(host.kill(), "signal 9");
    ASSERT_EQ(integrityOfStore(), "ok");
    if (run == 0) {
      EXPECT_GT(ledger.owedCount(), 0);
    }
  }

  BusyHost host = launch(false);
  host.runUntilLine("shows ");
  EXPECT_NO_THROW(host.runUntil([&] { return ledger.owedCount() == 0; })) << ledger.owedCount() << " events are lost";
  EXPECT_EQ(host.end(), "status 0");
  EXPECT_THAT(ledger.overcounted(), IsEmpty());
}

}  // namespace
}  // namespace test
