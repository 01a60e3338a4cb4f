#pragma once

#include "foundation/TEFormat.h"
#include "foundation/TEPropertyList.h"
#include "tests/support/HostFixture.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestStore.h"

namespace test {

/// Keeps what the library's threads hand to a host's callback.
template <class Call>
class Calls {
 public:
  void add(Call call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  /// Those since the last time, after settling.
  std::vector<Call> take() {
    ManualClock::settle();
    const std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
};

/// The user info of each notification of one name.
class Notifications : public Calls<TEDictionary> {
 public:
  explicit Notifications(PLStringRef name) : name_(name) { PLNotificationCenterAddObserver(this, receive, name_); }
  ~Notifications() { PLNotificationCenterRemoveObserver(this, name_); }

 private:
  static void receive(void* self, PLStringRef, PLDictionaryRef userInfo) {
    static_cast<Notifications*>(self)->add(userInfo);
  }

  const TEString name_;
};

inline constinit const TEKey kOtherUser{"2002"};
inline constinit const TEKey kNobody{"0"};
inline constinit const TEKey kDevice{"device-1"};

/// A host with a store and secure storage.
class IdentityFixture : public HostFixture {
 protected:
  /// Long enough for every save that has been triggered.
  static constexpr auto kSaveInterval = 6s;

  void start(PLStringRef tarn = kUser) {
    initialize();
    store.serveAsSecureStorage();
    setCacheDirectory();
    TESetDeviceIdentifier(kDevice);
    signIn(tarn);
  }

  void signIn(PLStringRef tarn) {
    store.signIn(tarn, kStorefront);
    clock.settle();
  }

  /// Also makes the account's TevraID for default clients, by asking for an ad.
  void startWithIdentifier() {
    start();
    obtainAd();
  }

  /// A second later, since of two choices at the same time only the first counts.
  void choose(bool optedIn, PLStringRef tarn = kUser) {
    clock.advance(1s);
    TESetOptedInStatusForTarn(tarn, optedIn);
    clock.settle();
  }
  void optOut(PLStringRef tarn = kUser) { choose(false, tarn); }
  void optIn(PLStringRef tarn = kUser) { choose(true, tarn); }

  /// The answer goes to `statuses`.
  void askForStatus(PLStringRef tarn = kUser) {
    const auto receive = [](PLStringRef, int32_t status, void* calls) {
      static_cast<Calls<int32_t>*>(calls)->add(status);
    };
    TERequestOptedInStatusForTarn(tarn, receive, &statuses);
  }

  /// Nothing unless exactly one answer comes without time passing.
  std::optional<int32_t> lookUpStatus(PLStringRef tarn = kUser) {
    askForStatus(tarn);
    const std::vector<int32_t> answers = statuses.take();
    return answers.size() == 1 ? std::optional(answers[0]) : std::nullopt;
  }

  static void setDeviceOptedOut(bool isOptedOut) {
    TETevraIDSetDeviceIsOptedOutCallback(
        isOptedOut ? +[](void*) { return true; } : +[](void*) { return false; }, nullptr);
  }

  /// Empty when there is none.
  std::string tevraID(PLStringRef tarn = kUser, bool forDefaultClients = true) const {
    clock.settle();
    return TEPLStringToStdString(TEAdopt(TECopyTevraIDForTarn(tarn, forDefaultClients))).value_or("");
  }
  std::string radioTevraID() const { return tevraID(kUser, false); }

  /// After settling.
  std::vector<StoreRequest> asked(std::string_view bagKey = {}) const {
    clock.settle();
    return store.requests(bagKey);
  }

  /// When the endpoint was asked, in seconds since the test began.
  std::vector<double> timesAsked(std::string_view bagKey) const {
    std::vector<double> times;
    for (const StoreRequest& request : asked(bagKey)) times.push_back(request.time - beginning);
    return times;
  }

  /// Each account's record, once all is saved.
  TEDictionary storedRecords() {
    clock.advance(kSaveInterval);
    return TEDictionary::from(TEPLPropertyListCreateWithData(store.storedAccounts(), kPLImmutable))
        .dictionary(PLSTR("kTETevraIDManager_RecordsKey"));
  }

  static auto Names(const std::string& tevraID) { return HasEntry(keys::TevraID, bytes(tevraID)); }
  static auto Reports(const std::string& tevraID, bool isOptedOut) {
    return testing::AllOf(Names(tevraID), HasEntry(keys::optedOutStatus, isOptedOut));
  }
  static auto HasBody(const std::string& body) { return testing::Field(&StoreRequest::body, body); }

  const PLAbsoluteTime beginning = clock.now();
  TestStore store{sandbox() / "secure-storage"};
  Calls<int32_t> statuses;
};

}  // namespace test
