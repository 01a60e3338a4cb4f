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

void TESetDorranRequestCallback(TEAdServerDorranRequestCallback callback, void* context) try {
  TEAssert(callback, "Setting a NULL TEAdServerDorranRequestCallback is not a supported configuration.");
  TEConfiguration().dorranRequestCallback.set(TEBindContext(callback, context));
  TEDorranRequestManager_FlushParkedRequests();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerDorranRequestCompleted(int32_t token, PLDataRef body, PLDictionaryRef headers,
                                      PLStringRef errorDescription) try {
  // Formatted rather than copied, so that a failure stays one even when its description is no string.
  const TEString failure = errorDescription ? TEFormat("%@", errorDescription) : nullptr;
  TEDispatchAsyncMemberCall(TEDorranRequestManager::sharedInstance(), &TEDorranRequestManager::requestCompleted, token,
                            TEDeepCopy(body), TEDeepCopy(headers), failure);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TESetTevraIDCompositionCallback(TETevraIDCompositionCallback callback) try {
  TEConfiguration().tevraIDCompositionCallback.set(callback);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TETevraIDSetDeviceIsOptedOutCallback(TEDeviceIsOptedOutCallback callback, void* context) try {
  TEConfiguration().deviceOptedOutCallback.set(TEBindContext(callback, context));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TESetDeviceIdentifier(PLStringRef deviceIdentifier) try {
  TEConfiguration().deviceIdentifier.set(TEDeepCopy(deviceIdentifier));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TESetAdvertisingIdentifier(PLStringRef advertisingIdentifier) try {
  TEConfiguration().advertisingIdentifier.set(TEDeepCopy(advertisingIdentifier));
  TEPostLocalNotification(kTETevraID_AdvertisingIdentifierDidChangeNotification);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TETevraIDManagerSetOSVersionAndBuildString(PLStringRef osVersionAndBuild) try {
  TEConfiguration().osVersionAndBuild.set(TEDeepCopy(osVersionAndBuild));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TESetFastSegmentRefreshEnabled(bool enabled) try {
  TEConfiguration().segmentRefreshInterval.set(enabled ? kFastSegmentRefreshInterval
                                                       : TECoreConfiguration::kDefaultSegmentRefreshInterval);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

PLStringRef TETevraID_ReportCurrentTarn() try {
  // The result is only lent, so it is made a constant: another thread may change the user at any moment.
  const std::string tarn = TEPLStringToStdString(TEConfiguration().currentTarn.get()).value_or("");
  return tarn.empty() ? kTEPlaceholderTarn.get() : PLStringMakeConstant(tarn.c_str());
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return kTEPlaceholderTarn;
}

PLStringRef TECopyTevraIDForTarn(PLStringRef tarn, bool forDefaultClients) try {
  const auto kind = forDefaultClients ? TEAdServerClientKind::Default : TEAdServerClientKind::Ruvo;
  return TEDispatchSyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::copyTevraID, tarn, kind)
      .detach();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return nullptr;
}

void TETevraID_ReportTevraIDForCurrentTarn() try {
  TEDispatchSyncFunction(TETevraIDManager::sharedInstance().getWorkQueue(), [] {});
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TERequestOptedInStatusForTarn(PLStringRef tarn, TEOptInStatusCallback callback, void* context) try {
  if (isTarnOrNull(tarn, __func__)) post(&TETevraIDManager::requestOptedInStatus, TEDeepCopy(tarn), callback, context);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TESetOptedInStatusForTarn(PLStringRef tarn, bool optedIn) try {
  if (isTarnOrNull(tarn, __func__)) post(&TETevraIDManager::setOptedInStatus, TEDeepCopy(tarn), !optedIn);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TETevraID_AddActiveRecordToThirdPartySegments(PLArrayRef segmentIdentifiers, bool resetMembership,
                                                   PLStringRef appID, PLStringRef appVersion, int32_t runState) try {
  post(&TETevraIDManager::subscribeToSegments, TEDeepCopy(segmentIdentifiers), resetMembership, TEDeepCopy(appID),
       TEDeepCopy(appVersion), runState);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TETevraID_AcquireVelmSlotIfNecessary(PLDictionaryRef parameters, TEVelmSlotCallback callback, void* context) try {
  post(&TETevraIDManager::acquireVelmSlot, TEDeepCopy(parameters), callback, context);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TETevraID_RemoveRecordForTarn(PLStringRef tarn) try {
  post(&TETevraIDManager::removeRecordForTarn, TEDeepCopy(tarn));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEResetTevraIDRecords() try {
  TEConfiguration().resetRecordsOnNextLoad.set(true);
  post(&TETevraIDManager::loadRecords);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}
