/*
 * Takes the ad server through its start and passes broad commands on to the caches, the event
 * queue and the backoff records. Work that needs a user waits in a list, which userWasSet()
 * empties once.
 */
#include "adserver/TEAdServer.h"

#include "adserver/cache/TEAdCacheController.h"
#include "adserver/events/TEEventQueue.h"
#include "identity/TETevraIDManager.h"
#include "services/network/TEBackoffRecordManager.h"
#include "services/storage/TEPersistenceManager.h"

void TEAdServer::setCacheDirectory(PLURLRef directory, int32_t maximumSize) {
  if (!TEAssert(directory, "Cannot set the ad server cache directory to NULL")) return;
  if (!TEAssert(!cacheDirectory_, "TEAdServerSetCacheDirectory must not be called more than once.")) return;
  cacheDirectory_ = directory;
  TEPersistenceManager::sharedInstance().postLoad(directory, maximumSize);
  TEEventQueue::sharedInstance().loadStoredEvents();
}

void TEAdServer::userWasSet() {
  // The flag is set before the waiting work runs, so work that calls whenUserIsSet() in turn runs
  // at once and does not touch the list.
  if (std::exchange(hasUser_, true)) return;
  TEEventQueue::sharedInstance().sendPendingEventRequests();
  for (const std::function<void()>& work : std::exchange(workAwaitingUser_, {})) work();
}

void TEAdServer::whenUserIsSet(std::function<void()> work) {
  if (hasUser_) {
    work();
  } else {
    workAwaitingUser_.push_back(std::move(work));
  }
}

TEData TEAdServer::copyTevraID(TEAdServerClientKind kind) const {
  if (!hasUser_) return nullptr;
  return TEDispatchSyncMemberCall(TETevraIDManager::sharedInstance(),
                                  &TETevraIDManager::copyTevraIDDataForCurrentAccount, kind);
}

void TEAdServer::clearCaches() {
  TEAdCacheController::forEachController([](TEAdCacheController& controller) { controller.cache().removeAllAds(); });
}

void TEAdServer::resetAllBackoff() {
  // The server's backoff goes first, because each controller's reset retries its waiting requests
  // immediately and would otherwise still find the server in backoff.
  TEServerBackoffResetAll();
  TEAdCacheController::forEachController(&TEAdCacheController::resetBackoff);
  TEEventQueue::sharedInstance().sendPendingEventRequests();
}
