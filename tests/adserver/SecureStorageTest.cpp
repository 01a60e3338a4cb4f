#include <TevraCore/TEAdServer.h>

#include "adserver/TESecureStorage.h"
#include "foundation/TEPreferences.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace testing;

constinit const TEKey kItem{"item"};

TEST(SecureStorage, KeepsSecretsOutOfThePreferences) {
  const LogRecorder log;
  TEAdServerSetSecureDataForKey(kItem, bytes("secret"));
  EXPECT_FALSE(TECopyPreference(kItem));
  EXPECT_FALSE(TEAdServerCopySecureDataForKey(kItem));
  EXPECT_THAT(log.lines(), AllOf(SizeIs(2), Each(HasSubstr("CLIENT API MISUSE"))));
}

TEST(SecureStorage, ReadsAndRemovesWhatAnEarlierVersionLeftInThePreferences) {
  TESetPreference(kItem, "no data");
  EXPECT_FALSE(TEAdServerCopySecureDataForKey(kItem));

  TESetPreference(kItem, bytes("old"));
  EXPECT_THAT(TEAdServerCopySecureDataForKey(kItem), IsValue(bytes("old")));
  TEAdServerSetSecureDataForKey(kItem, nullptr);
  EXPECT_FALSE(TECopyPreference(kItem));
}

TEST(SecureStorage, UsesOnlyTheHostsOnceThereIsOne) {
  TESetPreference(kItem, bytes("old"));
  const TEMutableDictionary items = dictionary();
  TEAdServerSetSecureStorageCallbacks(
      [](void* host, PLStringRef key, PLDataRef data) { TEMutableDictionary::from(host).set(key, data); },
      [](void* host, PLStringRef key) { return TEData(TEDictionary::from(host).data(key)).detach(); }, items.get());

  EXPECT_FALSE(TEAdServerCopySecureDataForKey(kItem));
  TEAdServerSetSecureDataForKey(kItem, bytes("secret"));
  EXPECT_THAT(items, HasEntry(kItem, bytes("secret")));
  EXPECT_THAT(TEAdServerCopySecureDataForKey(kItem), IsValue(bytes("secret")));
}

}  // namespace
}  // namespace test
