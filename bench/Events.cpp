#include <TevraCore/TEAdServer.h>

#include <stdexcept>
#include <thread>

#include "adserver/events/TEEventQueue.h"
#include "bench/BarePoster.h"
#include "bench/Comparison.h"
#include "bench/TemporaryDirectory.h"
#include "platform/varro/Activity.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEBackoffRecordManager.h"
#include "tests/support/RunLoopThread.h"
#include "tools/test_server/AdServer.h"

namespace bench {
namespace {

constexpr int kInFlight = 10;
constexpr int kBatchSize = 1000;
constexpr TEProtocolRequestType kType = kTERequestType_LogImpression;

void waitUntilIdle() {
  const auto isBusy = [](const pl::Activity::Census& census) { return census.turns + census.activities.size() > 0; };
  while (isBusy(pl::Activity::census())) std::this_thread::yield();
}

/// A started library that signs and saves its events, and the server that gets them.
class Reporter {
 public:
  Reporter() {
    TEAdServerSetDefaultAdServerURL(TEStdStringToPLURL(server_.url()));
    TEAdServerSetCacheDirectory(
        TEAdopt(PLURLCreateWithFileSystemPath(TEStdStringToPLString(temporaryDirectory().native()))), 64 << 20);

    // The first event starts the agreement on a signing session, and the second is signed.
    for (int i = 0; i < 2; ++i) {
      enqueue(1);
      waitForDelivery();
    }
    const test::Request request = server_.requests(kType).back();
    if (request.signature != test::Signature::Valid) throw std::runtime_error("No signing session came about");
    poster_.emplace(server_.url(), request, kInFlight);
    server_.stopRecording();
  }

  void enqueue(int count) {
    for (int i = 0; i < count; ++i) TEAdServerEnqueueEventRequest(nullptr, PLSTR("bench"), kType, event_, nullptr);
    expected_ += count;
  }

  void waitForDelivery() {
    server_.waitFor(kType, expected_);
    waitUntilIdle();
    if (server_.count(kType) != expected_) throw std::runtime_error("An event was sent twice");
  }

  void buildBacklog(int count) {
    TEServerBackoffRecordError(nullptr);
    enqueue(count);
    // Once for the events, and once for the runs of the send loop that they post.
    for (int i = 0; i < 2; ++i) TEDispatchSyncFunction(TEAdServerQueue(), [] {});
  }

  void drainBacklog() {
    TEAdServerResetAllBackoff();
    waitForDelivery();
  }

  void postWithLibcurl(int count) {
    poster_->post(count);
    expected_ += count;
  }

 private:
  test::AdServer server_;
  test::RunLoopThread runLoop_;
  std::optional<BarePoster> poster_;
  size_t expected_ = 0;
  const TEDictionary event_ = TEPLDictionaryCreateMutable({
      {keys::metaData,
       TEPLDictionaryCreateMutable({{keys::batchId, TEPLCreateUUIDString()},
                                    {keys::impressionIdentifierData, TEPLDataCreate(std::string(64, 'i'))},
                                    {keys::impressionSequence, 1},
                                    {keys::messageSequence, 1},
                                    {keys::timeStamp, TEUnixTimeNow()}})},
      {keys::playbackTime, 30.0},
  });
};

Reporter& reporter() {
  static auto* const shared = new Reporter;
  return *shared;
}

void deliverEvents(benchmark::State& state) {
  Reporter& events = reporter();
  while (state.KeepRunningBatch(kBatchSize)) {
    events.enqueue(kBatchSize);
    events.waitForDelivery();
  }
}

void postWithLibcurl(benchmark::State& state) {
  Reporter& events = reporter();
  while (state.KeepRunningBatch(kBatchSize)) events.postWithLibcurl(kBatchSize);
}

template <int kBacklog>
void enqueueUnderBackoff(benchmark::State& state) {
  Reporter& events = reporter();
  while (state.KeepRunningBatch(kBacklog)) {
    events.buildBacklog(kBacklog);
    state.PauseTiming();
    events.drainBacklog();
    state.ResumeTiming();
  }
}

template <int kBacklog>
void drain(benchmark::State& state) {
  Reporter& events = reporter();
  while (state.KeepRunningBatch(kBacklog)) {
    state.PauseTiming();
    events.buildBacklog(kBacklog);
    state.ResumeTiming();
    events.drainBacklog();
  }
}

const Declared kDelivery({.name = "events delivered / bare libcurl, ten in flight",
                          .figure = deliverEvents,
                          .baseline = postWithLibcurl,
                          .target = rateAtLeast(0.5)});

const Declared kEnqueue({.name = "event enqueued under backoff, backlog of 10,000 / of 1,000",
                         .figure = enqueueUnderBackoff<10'000>,
                         .baseline = enqueueUnderBackoff<1'000>,
                         .target = costAtMost(1.5)});

const Declared kDrain({.name = "event drained, backlog of 10,000 / of 1,000",
                       .figure = drain<10'000>,
                       .baseline = drain<1'000>,
                       .target = costAtMost(1.5)});

}  // namespace
}  // namespace bench
