// What a long-lived host holds after many ads, and what it costs while it does nothing.

#include <TevraCore/TevraCore.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/support/Banners.h"
#include "bench/support/Host.h"
#include "bench/support/Measurement.h"
#include "bench/support/ServerProcess.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr size_t kCycles = 100'000;
constexpr size_t kWarmUpCycles = 10'000;
constexpr size_t kCyclesPerSystemEvent = 10;
constexpr int kAdsInBatch = 10;
constexpr int kImpressionsPerAd = 5;

/// The host waits for the network after so many, or it would measure a backlog of events.
constexpr size_t kCyclesInBurst = 500;

/// More than the library opens connections to one server.
constexpr int kSlowRequests = 64;

/// Long enough for the last save to be made, and for the workers that made it to retire.
constexpr int kSecondsOfRest = 9;

test::Answer answerWithNewAds(const test::Request&) {
  const TEMutableArray ads = TEPLArrayCreateMutable();
  for (const TEDictionary& ad : makeBanners(kAdsInBatch, kImpressionsPerAd)) ads.append(ad);
  return TEPLDictionaryCreateMutable(
      {{keys::ad, ads}, {keys::batchId, TEPLCreateUUIDString()}, {keys::minimumIntervalBeforeNextRequest, 0}});
}

test::Answer answerSlowly(const test::Request&) {
  std::this_thread::sleep_for(500ms);
  return {};
}

void setAnswers(test::AdServer& server) {
  server.answer(kTERequestType_AdBatch, answerWithNewAds);
  server.answer(kTERequestType_ServerManifest, answerSlowly);
}

void requireEveryRequest(test::AdServer& server) {
  require(server.count(kTERequestType_AdBatch) == kCycles / kAdsInBatch / kImpressionsPerAd, "A batch was not used up");
  require(server.count(kTERequestType_LogImpression) == kCycles, "An impression was lost or repeated");
  require(server.count(kTERequestType_LogSysEvent) == kCycles / kCyclesPerSystemEvent, "An event was lost or repeated");
  require(server.fetchCount() == kCycles, "A tracking request was lost or repeated");
}

void showAds(Host& host, size_t cycles) {
  for (size_t cycle = 1; cycle <= cycles; ++cycle) {
    const TEDictionary ad = host.obtainAd();
    const PLStringRef identifier = TEAdData_AdIdentifier(ad);
    TEAdServerDidShowAd(identifier);
    TEAdServerAdShouldImpress(identifier);
    if (cycle % kCyclesPerSystemEvent == 0) TEAdServerReportSystemEventForAd(identifier, kTEAdSystemEventType_AppPause);
    TEAdServerReturnImpression(identifier);
    if (cycle % kCyclesInBurst == 0) waitUntilIdle();
  }
}

/// The library keeps the connections of its busiest moment, up to a limit. Reaching that limit before each reading
/// leaves nothing to chance, so that a single descriptor more is a leak.
void fillConnectionPool() {
  for (int i = 0; i < kSlowRequests; ++i) TEAdServerRequestManifest(nullptr, PLSTR("Bench"), nullptr, nullptr);
  waitUntilIdle();
}

double countEntries(const std::filesystem::path& directory) {
  return static_cast<double>(std::ranges::distance(std::filesystem::directory_iterator(directory)));
}

/// Without SQLite's cache of pages, which follows the largest save so far, up to a limit.
double heapBytes() {
  int cachedPageBytes = 0;
  int peak = 0;
  sqlite3_status(SQLITE_STATUS_PAGECACHE_OVERFLOW, &cachedPageBytes, &peak, false);
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd) - cachedPageBytes;
}

double residentBytes() {
  long mappedPages = 0;
  long residentPages = 0;
  std::ifstream("/proc/self/statm") >> mappedPages >> residentPages;
  return static_cast<double>(residentPages * sysconf(_SC_PAGESIZE));
}

double readClock(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

/// Of every thread but this one, whose own waking can cost a millisecond. The run loop's counts as the library's.
double processorSecondsInOneSecond() {
  const auto used = [] { return readClock(CLOCK_PROCESS_CPUTIME_ID) - readClock(CLOCK_THREAD_CPUTIME_ID); };
  const double before = used();
  std::this_thread::sleep_for(1s);
  // The two clocks are not read at one instant, so this can err a little to either side.
  return std::abs(used() - before);
}

/// What the process holds and uses at rest.
struct Footprint {
  double heap = 0;
  double resident = 0;
  double descriptors = 0;
  double threads = INFINITY;
  double processorSeconds = INFINITY;
};

Footprint footprintAfter(size_t cycles, Host& host) {
  showAds(host, cycles);
  fillConnectionPool();

  // The quietest second counts, because the time-out of a finished request still wakes a worker up to a minute later.
  Footprint footprint;
  for (int second = 0; second < kSecondsOfRest; ++second) {
    footprint.processorSeconds = std::min(footprint.processorSeconds, processorSecondsInOneSecond());
    footprint.threads = std::min(footprint.threads, countEntries("/proc/self/task"));
  }
  footprint.heap = heapBytes();
  footprint.resident = residentBytes();
  footprint.descriptors = countEntries("/proc/self/fd");
  return footprint;
}

std::vector<Result> soak() {
  const ServerProcess server(setAnswers, requireEveryRequest);
  Host host(server.url());
  const Footprint early = footprintAfter(kWarmUpCycles, host);
  const Footprint late = footprintAfter(kCycles - kWarmUpCycles, host);
  server.finish();
  return {{late.heap, early.heap},
          {late.resident, early.resident},
          {late.threads, early.threads},
          {late.descriptors, early.descriptors},
          {late.processorSeconds, 1.0}};
}

const Declared kSoak({.rows = {{"soak: heap in use after 100,000 ads / after 10,000", bytesAtMost(1.1)},
                               {"soak: resident memory after 100,000 ads / after 10,000", bytesAtMost(1.25)},
                               {"soak: threads after 100,000 ads / after 10,000", countAtMost(1)},
                               {"soak: descriptors after 100,000 ads / after 10,000", countAtMost(1)},
                               {"soak: processor time in an idle second / that second", costAtMost(0.0001)}},
                      .run = soak});

}  // namespace
}  // namespace bench
