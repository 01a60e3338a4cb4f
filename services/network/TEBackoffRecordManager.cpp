/*
 * Keeps one backoff record for each server, behind free functions that pass their work to the
 * manager's queue. Questions wait there for an answer, while reports and resets are posted and
 * return at once. Apart from the reset, each operation finds its record through
 * `recordForServerURL`, which makes one at first use. The map has no lock, so touch it only on
 * that queue.
 */
#include "services/network/TEBackoffRecordManager.h"

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEDispatch.h"

namespace {

TEBackoffRecordManager& manager() {
  return TEBackoffRecordManager::sharedInstance();
}

/// A part that the URL does not have is empty.
std::optional<std::string> componentText(const TEString& component) {
  if (!component) return "";
  // An empty optional means that the text did not convert, which the caller has to tell apart from
  // a part that is absent.
  std::optional<std::string> text = TEPLStringToStdString(component);
  TEAssert(text, "Unable to convert PLString %@ to std::string", component);
  return text;
}

}  // namespace

double TEServerBackoffRemainingTime(PLURLRef serverURL) {
  return TEDispatchSyncMemberCall(manager(), &TEBackoffRecordManager::remainingBackoffForServer, serverURL);
}

bool TEServerBackoffHadRecentSuccess(PLURLRef serverURL) {
  return TEDispatchSyncMemberCall(manager(), &TEBackoffRecordManager::hadRecentSuccess, serverURL);
}

bool TEServerBackoffIsReachable(PLURLRef serverURL) {
  return TEDispatchSyncMemberCall(manager(), &TEBackoffRecordManager::isServerReachable, serverURL);
}

void TEServerBackoffRecordError(PLURLRef serverURL) {
  TEDispatchAsyncMemberCall(manager(), &TEBackoffRecordManager::recordError, serverURL);
}

void TEServerBackoffRecordSuccess(PLURLRef serverURL) {
  TEDispatchAsyncMemberCall(manager(), &TEBackoffRecordManager::recordSuccess, serverURL);
}

void TEServerBackoffResetAll() {
  TEDispatchAsyncMemberCall(manager(), &TEBackoffRecordManager::resetAllRecords);
}

double TEBackoffRecordManager::remainingBackoffForServer(PLURLRef serverURL) {
  return recordForServerURL(serverURL).remainingBackoff();
}

bool TEBackoffRecordManager::hadRecentSuccess(PLURLRef serverURL) {
  return recordForServerURL(serverURL).hadRecentSuccess();
}

bool TEBackoffRecordManager::isServerReachable(PLURLRef serverURL) {
  // Asking makes the server known, so that a reset reaches it.
  recordForServerURL(serverURL);
  return true;
}

void TEBackoffRecordManager::recordError(PLURLRef serverURL) {
  TEAdServerBackoffRecord& record = recordForServerURL(serverURL);
  // Taken before `recordFailure`, which restarts the wait in either case; afterwards, a new
  // backoff could not be told from one already running.
  const bool wasInBackoff = record.isInBackoff();
  record.recordFailure();
  if (wasInBackoff) {
    TELog(TELogCategory::ServerRequest,
          "Encountered error for server '%@', but server is already in backoff; updating last response time.",
          serverURL);
  } else {
    TELog(TELogCategory::ServerRequest, "Encountered error for server '%@', entering backoff for %0.0lfs.", serverURL,
          record.remainingBackoff());
  }
}

void TEBackoffRecordManager::recordSuccess(PLURLRef serverURL) {
  TEAdServerBackoffRecord& record = recordForServerURL(serverURL);
  // This has to precede `recordSuccess`, which clears the failures. A wait that has already run
  // out is not logged, though its failures still counted until now.
  if (record.isInBackoff()) {
    TELog(TELogCategory::ServerRequest, "Received successful response from server '%@'; leaving backoff early.",
          serverURL);
  }
  record.recordSuccess();
}

void TEBackoffRecordManager::resetAllRecords() {
  // Records are reset in place and not erased, so references to them stay good.
  for (auto& [key, record] : records_) record.recordSuccess();
}

std::string TEBackoffRecordManager::keyForServerURL(PLURLRef serverURL) {
  const auto scheme = componentText(TEAdopt(PLURLCopyScheme(serverURL)));
  const auto netLocation = componentText(TEAdopt(PLURLCopyNetLocation(serverURL)));
  // The empty key is also what a URL with neither part gets, so all of these share one record.
  if (!scheme || !netLocation) return "";
  return scheme->empty() ? *netLocation : *scheme + "://" + *netLocation;
}

TEAdServerBackoffRecord& TEBackoffRecordManager::recordForServerURL(PLURLRef serverURL) {
  // The default is read at each call, so null follows a change in the configuration.
  const TEURL url = serverURL ? TEURL(serverURL) : TEConfiguration().defaultAdServerURL.get();
  // Indexing adds a fresh record for a new key. The returned reference survives later insertions,
  // because a `std::map` does not move its elements.
  return records_[keyForServerURL(url)];
}
