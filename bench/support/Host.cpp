#include "bench/support/Host.h"

#include <TevraCore/TevraCore.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bench/support/Measurement.h"
#include "platform/varro/Activity.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"
#include "tools/test_server/Notation.h"

namespace bench {
namespace {

constexpr int32_t kStoreSize = 64 << 20;
constexpr std::chrono::microseconds kPollingInterval(100);

TEURL makeCacheDirectory() {
  const std::filesystem::path directory = test::sandbox() / std::to_string(getpid());
  std::filesystem::create_directory(directory);
  return test::fileURL(directory);
}

void construct(void*, int32_t token, PLURLRef, PLStringRef, PLStringRef, TECreativeType, PLMutableDictionaryRef headers,
               PLMutableDictionaryRef properties) {
  TEMutableDictionary(properties)
      .merge(test::parseObject(R"({"screenWidth": 1920, "screenHeight": 1080, "screenDPI": 96})"));
  TEAdServer_SetPropertiesForAdRequest(token, headers, properties, nullptr);
}

void complete(int32_t, void* mailbox, PLDictionaryRef ad, PLErrorRef) {
  static_cast<Mailbox*>(mailbox)->put(ad);
}

}  // namespace

Host::Host(const std::string& serverURL) {
  TEAdServerSetDefaultAdServerURL(TEStdStringToPLURL(serverURL));
  TEAdServer_Initialize(construct, nullptr, PLSTR("Bench"), PLSTR("BenchOS"));
  TEAdServerSetCacheDirectory(makeCacheDirectory(), kStoreSize);
  TEAdServerSetCurrentUser(PLSTR("1"), false, PLSTR("storefront"), nullptr, nullptr);
  waitUntilIdle();
}

TEDictionary Host::obtainAd() {
  TEAdServerRequestAd(nullptr, PLSTR("bench"), nullptr, kTECreativeType_Banner, complete, &mailbox_);
  TEDictionary ad = mailbox_.take();
  require(ad != nullptr, "An ad request failed");
  return ad;
}

void waitUntilIdle() {
  const auto isBusy = [](const pl::Activity::Census& census) { return census.turns + census.activities.size() > 0; };
  while (isBusy(pl::Activity::census())) std::this_thread::sleep_for(kPollingInterval);
}

}  // namespace bench
