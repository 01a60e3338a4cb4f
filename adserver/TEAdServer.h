#pragma once

#include <functional>
#include <vector>

#include "foundation/TEDispatch.h"
#include "identity/TEAdServerClientKind.h"

/// The centre of ad serving. It owns the serial queue on which all of adserver/ runs, its own members included,
/// and knows how far the host has got with starting the library.
class TEAdServer final : public TESingleton<TEAdServer>, public TESharedDispatchTarget {
 public:
  /// Opens the key-value store and restores the events kept there. Only the first directory counts.
  void setCacheDirectory(PLURLRef directory, int32_t maximumSize);

  /// Tells the ad server that the accounts' queue runs, which it does from the host's first user on.
  void userWasSet();
  bool hasUser() const { return hasUser_; }

  /// Runs `work` at once if there is a user, and otherwise, in order, when there is. The queue goes on meanwhile.
  void whenUserIsSet(std::function<void()> work);

  /// The current account's advertising identifier. It waits for the accounts' queue, and so is null while there is
  /// no user.
  TEData copyTevraID(TEAdServerClientKind kind) const;

  void clearCaches();
  void resetAllBackoff();

 private:
  friend TESingleton;

  TEAdServer() : TESharedDispatchTarget("tevrakit.adserver", TEWorkQueueKind::Serial) {}

  TEURL cacheDirectory_;
  bool hasUser_ = false;
  std::vector<std::function<void()>> workAwaitingUser_;
};

inline TEWorkQueue& TEAdServerQueue() {
  return TEAdServer::sharedInstance().getWorkQueue();
}

/// An object whose members run on the ad server's queue.
class TEAdServerDispatchTarget : public TEDispatchTarget {
 public:
  TEWorkQueue& getWorkQueue() const final { return TEAdServerQueue(); }
};
