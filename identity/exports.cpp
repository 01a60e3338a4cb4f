#include <TevraCore/TEIdentity.h>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPropertyList.h"
#include "identity/TEDorranRequestManager.h"
#include "identity/TETevraIDManager.h"
#include "identity/TETevraIDRecord.h"

namespace {

constexpr double kFastSegmentRefreshInterval = 60.0;

template <class Member, class... Args>
void post(Member member, Args&&... args) {
  TEDispatchAsyncMemberCall(TETevraIDManager::sharedInstance(), member, std::forward<Args>(args)...);
}

/// Null means the current account, which something that is no string must not be taken for.
bool isTarnOrNull(PLStringRef tarn, const char* function) {
  return TEAssert(!tarn || TECast<PLStringRef>(tarn), "Tarns must be provided to TevraCore as strings (%s)", function);
}

}  // namespace

void TESetDorranRequestCallback(TEAdServerDorranRequestCallback callback, void* context) {
  TEAssert(callback, "Setting a NULL TEAdServerDorranRequestCallback is not a supported configuration.");
  TEConfiguration().dorranRequestCallback.set(TEBindContext(callback, context));
  TEDorranRequestManager_FlushParkedRequests();
}

void TEAdServerDorranRequestCompleted(int32_t token, PLDataRef body, PLDictionaryRef headers,
                                      PLStringRef errorDescription) {
  // Formatted rather than copied, so that a failure stays one even when its description is no string.
  const TEString failure = errorDescription ? TEFormat("%@", errorDescription) : nullptr;
  TEDispatchAsyncMemberCall(TEDorranRequestManager::sharedInstance(), &TEDorranRequestManager::requestCompleted, token,
                            TEDeepCopy(body), TEDeepCopy(headers), failure);
}

void TESetTevraIDCompositionCallback(TETevraIDCompositionCallback callback) {
  TEConfiguration().tevraIDCompositionCallback.set(callback);
}

void TETevraIDSetDeviceIsOptedOutCallback(TEDeviceIsOptedOutCallback callback, void* context) {
  TEConfiguration().deviceOptedOutCallback.set(TEBindContext(callback, context));
}

void TESetDeviceIdentifier(PLStringRef deviceIdentifier) {
  TEConfiguration().deviceIdentifier.set(TEDeepCopy(deviceIdentifier));
}

void TESetAdvertisingIdentifier(PLStringRef advertisingIdentifier) {
  TEConfiguration().advertisingIdentifier.set(TEDeepCopy(advertisingIdentifier));
  TEPostLocalNotification(kTETevraID_AdvertisingIdentifierDidChangeNotification);
}

void TETevraIDManagerSetOSVersionAndBuildString(PLStringRef osVersionAndBuild) {
  TEConfiguration().osVersionAndBuild.set(TEDeepCopy(osVersionAndBuild));
}

void TESetFastSegmentRefreshEnabled(bool enabled) {
  TEConfiguration().segmentRefreshInterval.set(enabled ? kFastSegmentRefreshInterval
                                                       : TECoreConfiguration::kDefaultSegmentRefreshInterval);
}

PLStringRef TETevraID_ReportCurrentTarn() {
  // The result is only lent, so it is made a constant: another thread may change the user at any moment.
  const std::string tarn = TEPLStringToStdString(TEConfiguration().currentTarn.get()).value_or("");
  return tarn.empty() ? kTEPlaceholderTarn.get() : PLStringMakeConstant(tarn.c_str());
}

PLStringRef TECopyTevraIDForTarn(PLStringRef tarn, bool forDefaultClients) {
  const auto kind = forDefaultClients ? TEAdServerClientKind::Default : TEAdServerClientKind::Ruvo;
  return TEDispatchSyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::copyTevraID, tarn, kind)
      .detach();
}

void TETevraID_ReportTevraIDForCurrentTarn() {
  TEDispatchSyncFunction(TETevraIDManager::sharedInstance().getWorkQueue(), [] {});
}

void TERequestOptedInStatusForTarn(PLStringRef tarn, TEOptInStatusCallback callback, void* context) {
  if (isTarnOrNull(tarn, __func__)) post(&TETevraIDManager::requestOptedInStatus, TEDeepCopy(tarn), callback, context);
}

void TESetOptedInStatusForTarn(PLStringRef tarn, bool optedIn) {
  if (isTarnOrNull(tarn, __func__)) post(&TETevraIDManager::setOptedInStatus, TEDeepCopy(tarn), !optedIn);
}

void TETevraID_AddActiveRecordToThirdPartySegments(PLArrayRef segmentIdentifiers, bool resetMembership,
                                                   PLStringRef appID, PLStringRef appVersion, int32_t runState) {
  post(&TETevraIDManager::subscribeToSegments, TEDeepCopy(segmentIdentifiers), resetMembership, TEDeepCopy(appID),
       TEDeepCopy(appVersion), runState);
}

void TETevraID_AcquireVelmSlotIfNecessary(PLDictionaryRef parameters, TEVelmSlotCallback callback, void* context) {
  post(&TETevraIDManager::acquireVelmSlot, TEDeepCopy(parameters), callback, context);
}

void TETevraID_RemoveRecordForTarn(PLStringRef tarn) {
  post(&TETevraIDManager::removeRecordForTarn, TEDeepCopy(tarn));
}

void TEResetTevraIDRecords() {
  TEConfiguration().resetRecordsOnNextLoad.set(true);
  post(&TETevraIDManager::loadRecords);
}
