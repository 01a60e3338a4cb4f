#include "fuzz/Host.h"

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEFormat.h"
#include "fuzz/Check.h"
#include "fuzz/Script.h"
#include "fuzz/Surroundings.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEBackoffRecordManager.h"
#include "tests/support/Sandbox.h"

namespace fuzz {
namespace {

constexpr int32_t kStoreSize = 1 << 20;
constexpr auto kLongestBackoff = 240s;

/// Always installed, so that every line is formatted.
void log(void*, PLStringRef, PLStringRef message) {
  static const bool isShown = std::getenv("TEVRA_FUZZ_LOG");
  const std::string line = TEPLStringDescription(message);
  if (isShown) std::fprintf(stderr, "%s\n", line.c_str());
  check(!line.starts_with("Queued work was abandoned"), "no exception ends a queue's job");
}

void construct(void*, int32_t token, PLURLRef, PLStringRef, PLStringRef, TECreativeType, PLMutableDictionaryRef headers,
               PLMutableDictionaryRef properties) {
  TEMutableDictionary(properties)
      .merge(TEPLDictionaryCreateMutable({{keys::screenWidth, 800}, {keys::screenHeight, 600}, {keys::screenDPI, 96}}));
  TEAdServer_SetPropertiesForAdRequest(token, headers, properties, nullptr);
}

void startLibrary() {
  const TEURL directory = Host::directory();
  freezeClock();
  TEAdServerSetLoggingCallback(log, nullptr);
  TEAdServer_Initialize(construct, nullptr, PLSTR("Device"), PLSTR("System 1.0"));
  TEAdServerSetDefaultAdServerURL(TEStdStringToPLURL("http://ads.invalid"));
  TEAdServerSetCacheDirectory(directory, kStoreSize);
  TESetDeviceIdentifier(PLSTR("device"));
  TESetAdvertisingIdentifier(PLSTR("advertising"));
  TEAdServer_SetCurrentLocation(48.1, 11.5, 500, 20, 90, 50);
}

/// The settings that a server or the store can change.
void restoreSettings() {
  TECoreConfiguration& settings = TEConfiguration();
  settings.maxSecondsBetweenReports.set(TECoreConfiguration::kDefaultMaxSecondsBetweenReports);
  settings.heartbeatLifetime.set(1200);
  settings.velmTokenLifetime.set(1800);
  settings.setLocationGridSpacing(3000);
}

}  // namespace

Host::Host(std::string_view script) {
  static int inputCount = 0;
  if (inputCount++ == 0) startLibrary();
  client_ = TEFormat("client.%d", inputCount);
  script_ = readScript(script, client_, directory());
  followScript(script_);
  signIn(kUser);
  settle();
}

// From here on every request succeeds, so that no event or backoff is left to the next input.
Host::~Host() {
  followScript(nullptr);
  signIn(PLSTR("0"));
  TETevraID_RemoveRecordForTarn(kUser);
  wait(kLongestBackoff);
  TEServerBackoffResetAll();
  restoreSettings();
}

TEURL Host::directory() {
  return TEStdStringToPLURL("file://" + test::sandbox().string());
}

void Host::signIn(PLStringRef tarn) {
  TEAdServerSetCurrentUser(tarn, true, PLSTR("storefront"), askStore, nullptr);
}

}  // namespace fuzz
