#pragma once

#include <functional>
#include <map>
#include <string>

#include "foundation/TEDispatchTarget.h"

class TEKeyedBackoffManager_KeyRecord;

/// Holds work back for each key while that key is backing off.
/// Everything runs on the manager's serial queue: post the members with TEDispatchAsyncMemberCall.
class TEKeyedBackoffManager final : public TESingleton<TEKeyedBackoffManager>, public TESerialDispatchTarget {
 public:
  /// Called once, on the manager's queue, so it should only post its work.
  using Invocation = std::function<void()>;

  /// Runs it as soon as the key is not in backoff, after those that came before it.
  void enqueueInvocation(const std::string& key, Invocation invocation);

  void reportFailure(const std::string& key);

  /// Ends the key's backoff, so that all that waits runs now.
  void reportSuccess(const std::string& key);

 private:
  friend TESingleton;
  using KeyRecord = TEKeyedBackoffManager_KeyRecord;

  TEKeyedBackoffManager();
  ~TEKeyedBackoffManager() override;

  KeyRecord& keyRecordForKey(const std::string& key);

  std::map<std::string, TERef<KeyRecord>> records_;
};
