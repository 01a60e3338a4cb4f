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

const bool isShown = std::getenv("TEVRA_FUZZ_LOG") != nullptr;

void log(void*, PLStringRef, PLStringRef message) {
  if (isShown) std::fprintf(stderr, "%s\n", TEPLStringDescription(message).c_str());
}

/// Always installed. A failed check is rare, and so costs nothing until it happens.
void reportAssertion(void* context, PLStringRef category, PLStringRef message) {
  log(context, category, message);
  check(!TEPLStringDescription(message).starts_with("Queued work was abandoned"), "no exception ends a queue's job");
}

/// Formatting every line would take much of each input's time, so only a script that asks for it has its lines
/// formatted. The mutator can turn that on in any input, and an input that so reaches more code is kept.
void listen(const TEDictionary& script) {
  const bool wantsLog = isShown || script.flag(PLSTR("log"));
  TEAdServerSetLoggingCallback(wantsLog ? log : nullptr, nullptr);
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
  TEAdServerSetAssertCallback(reportAssertion, nullptr);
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
  listen(script_);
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
