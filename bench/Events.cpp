/*
 * Measures the path of an event from being enqueued to its arrival at a test server: its rate
 * against bare libcurl, and whether a tenfold backlog makes each event dearer to enqueue or to
 * send. All the functions use one Reporter, which keeps a running total of what the server should
 * have received. A backlog is built by recording a server error before enqueuing, and drained by
 * resetting the backoff. The timed part is either the building or the draining, while the clock is
 * stopped for the other.
 */
#include <TevraCore/TEAdServer.h>

#include "adserver/events/TEEventQueue.h"
#include "bench/support/Comparison.h"
#include "bench/support/SignedSession.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEBackoffRecordManager.h"

namespace bench {
namespace {

constexpr int kBatchSize = 1000;
constexpr int kBacklogRepetitions = 5;  ///< Each takes seconds.
constexpr TEProtocolRequestType kType = kTERequestType_LogImpression;

// Reporter makes one such event and enqueues it again and again, so the cost of making it is not
// measured.
TEDictionary makeEvent() {
  const TEDictionary metaData =
      TEPLDictionaryCreateMutable({{keys::batchId, TEPLCreateUUIDString()},
                                   {keys::impressionIdentifierData, TEPLDataCreate(std::string(64, 'i'))},
                                   {keys::impressionSequence, 1},
                                   {keys::messageSequence, 1},
                                   {keys::timeStamp, TEUnixTimeNow()}});
  return TEPLDictionaryCreateMutable({{keys::metaData, metaData}, {keys::playbackTime, 30.0}});
}

/// Sends events that are signed and saved, and sees that each arrives once.
class Reporter {
 public:
  void enqueue(int count) {
    for (int i = 0; i < count; ++i) TEAdServerEnqueueEventRequest(nullptr, PLSTR("bench"), kType, event_, nullptr);
    // The total is never reset, because the server's count also runs on from batch to batch.
    expected_ += count;
  }

  void waitForDelivery() {
    // Waits first for the expected number, then until nothing more is going on, so that a
    // duplicate has time to arrive before the exact count is checked. After one event and a batch
    // of 1,000, the count must be 1,001.
    session_.server.waitFor(kType, expected_);
    waitUntilIdle();
    require(session_.server.count(kType) == expected_, "An event was sent twice");
  }

  void buildBacklog(int count) {
    // This must come before the events: without the error they would be sent at once and no
    // backlog would form.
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
    session_.poster.post(count);
    // These posts reach the same server and are counted there, so leaving them out would make the
    // next waitForDelivery() fail.
    expected_ += count;
  }

 private:
  const TEDictionary event_ = makeEvent();
  size_t expected_ = 0;
  // Declared last, since its callback uses event_ and expected_ and may run while the session is
  // being constructed.
  SignedSession session_{kType, [this] { enqueue(1); }};
};

Reporter& reporter() {
  // Made on the first call in a process, which each function here does before its timed loop, so
  // starting the session is not timed.
  static Reporter shared;
  return shared;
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

// Times the building of the backlog. An iteration is one event, so the cost per event is the same
// for both sizes if it does not depend on how many are already waiting.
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

// The reverse of enqueueUnderBackoff(): the backlog is built with the clock stopped, and the time
// runs from the reset of the backoff until all events have arrived.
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

const Declared kDelivery(timed({.name = "events delivered / bare libcurl, ten in flight",
                                .figure = deliverEvents,
                                .baseline = postWithLibcurl,
                                .target = rateAtLeast(0.5)}));

// The bound is on the cost per event: if one costs 10 microseconds in a backlog of 1,000, it may
// cost 15 in one of 10,000.
const Declared kEnqueue(timed({.name = "event enqueued under backoff, backlog of 10,000 / of 1,000",
                               .figure = enqueueUnderBackoff<10'000>,
                               .baseline = enqueueUnderBackoff<1'000>,
                               .target = costAtMost(1.5),
                               .repetitions = kBacklogRepetitions}));

const Declared kDrain(timed({.name = "event drained, backlog of 10,000 / of 1,000",
                             .figure = drain<10'000>,
                             .baseline = drain<1'000>,
                             .target = costAtMost(1.5),
                             .repetitions = kBacklogRepetitions}));

}  // namespace
}  // namespace bench
