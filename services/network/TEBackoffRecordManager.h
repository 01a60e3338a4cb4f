// Backoff for each server. URLs with the same scheme and network location name one server, and null names the
// default ad server.
//
// The functions may be called from any thread. Those with a result wait for the manager's queue, which itself
// waits for no other.
#pragma once

#include <map>
#include <string>

#include "foundation/TEDispatchTarget.h"
#include "services/network/TEAdServerBackoffRecord.h"

/// For those who wait for an unreachable server. No platform so far tells of that, so nothing posts it.
inline constinit const TEKey kTEAdServerBackoffRecord_ServerDidBecomeReachable{
    "kTEAdServerBackoffRecord_ServerDidBecomeReachable"};

/// In seconds; 0 when the server is not in backoff.
double TEServerBackoffRemainingTime(PLURLRef serverURL);

/// Whether the last exchange with the server succeeded, less than two seconds ago.
bool TEServerBackoffHadRecentSuccess(PLURLRef serverURL);

/// The platform does not tell, so every server counts as reachable.
bool TEServerBackoffIsReachable(PLURLRef serverURL);

void TEServerBackoffRecordError(PLURLRef serverURL);
void TEServerBackoffRecordSuccess(PLURLRef serverURL);

/// As if every known server had just answered.
void TEServerBackoffResetAll();

/// Keeps the servers' records. Everything runs on its serial queue.
class TEBackoffRecordManager final : public TESingleton<TEBackoffRecordManager>, public TESerialDispatchTarget {
 public:
  double remainingBackoffForServer(PLURLRef serverURL);
  bool hadRecentSuccess(PLURLRef serverURL);
  bool isServerReachable(PLURLRef serverURL);
  void recordError(PLURLRef serverURL);
  void recordSuccess(PLURLRef serverURL);
  void resetAllRecords();

 private:
  friend TESingleton;

  TEBackoffRecordManager() : TESerialDispatchTarget("tevrakit.serverbackoff") {}

  static std::string keyForServerURL(PLURLRef serverURL);
  TEAdServerBackoffRecord& recordForServerURL(PLURLRef serverURL);

  std::map<std::string, TEAdServerBackoffRecord> records_;
};
