// The host's part in accounts. With a HostFixture, in place of `start`:
//
//     initialize();
//     store.serveAsSecureStorage();
//     setCacheDirectory();
//     store.signIn(kUser, kStorefront);
#pragma once

#include <TevraCore/TevraCore.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TEDictionary.h"

namespace test {

// The store's endpoints.
inline constexpr const char* kGetSegments = "kerrow-get";
inline constexpr const char* kOptOut = "kerrow-opt-out";
inline constexpr const char* kOptIn = "kerrow-opt-in";
inline constexpr const char* kGetVelm = "getVelm";
inline constexpr const char* kAcquireSlot = "acquireSlot";

inline constexpr const char* kVelmTokenHeader = "x-vossel-hb-data";

/// One call of the store request callback.
struct StoreRequest {
  int32_t token;
  std::string bagKey;
  std::string body;
  TEDictionary headers;
  PLAbsoluteTime time;
};

/// The arguments of TEAdServerDorranRequestCompleted.
struct StoreAnswer {
  static StoreAnswer text(std::string_view body) { return {.body = TEPLDataCreate(body)}; }
  static StoreAnswer propertyList(PLTypeRef body, const TEDictionary& headers = nullptr);
  static StoreAnswer failure() { return {.error = PLSTR("The store is closed.")}; }

  TEData body = nullptr;
  TEDictionary headers = nullptr;
  TEString error = nullptr;
};

/// The store and the secure storage of a host. It remembers what it is asked, and answers at once. Any thread.
///
/// Unless it is told otherwise it behaves like a real store. Accounts are opted in until an opt-out is posted, their
/// segment data is `kSegments`, nobody subscribes to velm, and the velm tokens are "velm-token-1" and so on.
class TestStore {
 public:
  static constexpr const char* kSegments = R"({"segments":["jazz"]})";

  /// With a file, such as one in the sandbox, the secure storage outlives the process.
  explicit TestStore(std::filesystem::path file = {}) : file_(std::move(file)) {}

  void serveAsSecureStorage() { TEAdServerSetSecureStorageCallbacks(storeItem, copyItem, this); }
  void serveAsStore() { TESetDorranRequestCallback(receive, this); }

  /// Makes the account the current one, with this as its store.
  void signIn(PLStringRef tarn, PLStringRef storefront);

  /// The account records in the secure storage; null when there are none.
  TEData storedAccounts() const;
  void setStoredAccounts(PLDataRef data);

  /// The body of the usual answer to kGetVelm, such as {"velm": true, "slot": false}. kAcquireSlot changes it.
  void setSubscription(const TEDictionary& subscription);

  /// How the endpoint answers from now on.
  void answer(const std::string& bagKey, StoreAnswer answer);
  void answerAsUsual(const std::string& bagKey);

  /// From now on the endpoint's requests are recorded and kept waiting.
  void hold(const std::string& bagKey);

  /// Answers those that are waiting, as it would a new one, and holds no more.
  void release(const std::string& bagKey);

  /// What has arrived, oldest first: at one endpoint, or at all.
  std::vector<StoreRequest> requests(std::string_view bagKey = {}) const;

 private:
  struct Choice {
    bool isOptedOut = false;
    double timestamp = 0;
  };

  static void receive(void* store, int32_t token, PLStringRef bagKey, PLDataRef body, PLDictionaryRef headers);
  static void storeItem(void* store, PLStringRef key, PLDataRef data);
  static PLDataRef copyItem(void* store, PLStringRef key);

  // These need the lock.
  void complete(const StoreRequest& request);
  StoreAnswer usualAnswer(const StoreRequest& request);

  const std::filesystem::path file_;

  mutable std::mutex mutex_;
  TEData storedAccounts_;  ///< Used when there is no file.
  std::vector<StoreRequest> requests_;
  std::map<std::string, StoreAnswer> scriptedAnswers_;
  std::map<std::string, std::vector<StoreRequest>> heldRequests_;  ///< Has an entry for each endpoint that holds.

  std::map<std::string, Choice> choices_;  ///< By account.
  TEMutableDictionary subscription_ = TEPLDictionaryCreateMutable({{"velm", false}});
  int velmTokenCount_ = 0;
};

}  // namespace test
