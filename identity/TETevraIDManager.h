#pragma once

#include <TevraCore/TEIdentity.h>

#include <map>
#include <string>

#include "foundation/TECoalescedDispatch.h"
#include "foundation/TEDictionary.h"
#include "foundation/TEDispatch.h"
#include "identity/TEAdServerClientKind.h"
#include "identity/TEHeartbeatToken.h"

class TETarnRecord;
class TETevraIDRecord;

/// Owns the record of every account, keeps them in the host's secure storage, and is the rest of the library's
/// way to them.
///
/// All identity work runs on the manager's serial queue, which never waits for the ad server's or a radio client's.
/// That queue is suspended until the host names its first user, so a synchronous call waits until then.
class TETevraIDManager final : public TESingleton<TETevraIDManager>, public TESerialDispatchTarget {
 public:
  // These act on the current account or, while there is none, on the placeholder. They create what is missing.
  void makeCurrentAccountActive();
  void refreshTokensForCurrentAccount();
  void refreshRuvoTokens();
  TEData copyTevraIDDataForCurrentAccount(TEAdServerClientKind kind);
  TEHeartbeatToken copyHeartbeatToken();
  bool deviceIsVelmEnabled();
  void addListeningTime(double seconds);
  void acquireVelmSlot(const TEDictionary& parameters, TEVelmSlotCallback callback, void* context);
  void subscribeToSegments(const TEArray& segmentIdentifiers, bool resetMembership, PLStringRef appID,
                           PLStringRef appVersion, int32_t runState);

  // For these a null `tarn` is the current account.
  void requestOptedInStatus(PLStringRef tarn, TEOptInStatusCallback callback, void* context);
  void setOptedInStatus(PLStringRef tarn, bool limitAdTracking);

  /// Creates nothing: null when the account has no identifier of that kind.
  TEString copyTevraID(PLStringRef tarn, TEAdServerClientKind kind) const;

  void removeRecordForTarn(PLStringRef tarn);

  /// Reads the stored records or, when the host has asked for a reset, removes them.
  void loadRecords();

  /// Has all records saved soon. Any thread.
  void scheduleSave() { coalescedSave_.trigger(); }

 private:
  friend TESingleton;

  TETevraIDManager();
  ~TETevraIDManager() override;

  TETarnRecord* recordForTarn(PLStringRef tarn) const;
  TETarnRecord* placeholderRecord() const;
  bool hasRealAccountRecord() const;
  TETarnRecord& findOrCreateRecordForTarn(PLStringRef tarn);
  TETarnRecord& currentAccountRecord();
  TETevraIDRecord& currentTevraIDRecord(TEAdServerClientKind kind);
  void addRecord(const TERef<TETarnRecord>& record);
  void dropRecord(PLStringRef tarn);

  void loadRecord(PLTypeRef key, PLTypeRef value);
  void migrateRecords(PLStringRef version, const TEDictionary& blob);
  void migrateVersion2Records(const TEDictionary& blob);
  void saveRecords() const;

  std::map<std::string, TERef<TETarnRecord>> records_;
  TECoalescedDispatch coalescedSave_{this, [this] { saveRecords(); }};
};

/// Waits for the manager's queue.
inline bool TETevraIDManager_DeviceIsVelmEnabled() {
  return TEDispatchSyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::deviceIsVelmEnabled);
}

/// Any thread; returns at once.
inline void TETevraIDManager_AddListeningTime(double seconds) {
  TEDispatchAsyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::addListeningTime, seconds);
}
