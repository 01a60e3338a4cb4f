/*
 * Passes secure items to the host's callbacks and falls back to the preferences in a limited way
 * when a callback is not set. The fallback can read and delete an old item but writes no new one.
 */
#include "adserver/TESecureStorage.h"

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPreferences.h"
#include "foundation/TEPropertyList.h"

void TEAdServerSetSecureDataForKey(PLStringRef key, PLDataRef data) {
  if (const auto store = TEConfiguration().secureStoreCallback.get()) return store(key, data);

  TELog(TELogCategory::Internal,
        "CLIENT API MISUSE: TEAdServerSetSecureStorageCallbacks() must be called during ad server initialization; "
        "nothing is stored.");
  // Only a removal gets through here, and only if the key exists; new data is dropped.
  if (!data && TECopyPreference(key)) TESetPreference(key, nullptr);
}

TEData TEAdServerCopySecureDataForKey(PLStringRef key) {
  if (const auto copy = TEConfiguration().secureCopyCallback.get()) return TEDeepCopy(TEAdopt(copy(key)));

  TELog(TELogCategory::Internal,
        "CLIENT API MISUSE: TEAdServerSetSecureStorageCallbacks() must be called during ad server initialization; "
        "falling back to user defaults.");
  const TEValue value = TECopyPreference(key);
  TEData data = TECast<PLDataRef>(value);
  if (value && !data) {
    TELog(TELogCategory::Internal,
          "TEAdServerCopySecureDataForKey - value in defaults for key %@ was not a data object", key);
  }
  return data;
}
