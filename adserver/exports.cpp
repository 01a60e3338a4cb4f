#include <TevraCore/TEAdServer.h>

#include "adserver/TEAdServer.h"
#include "adserver/TEAdServerClient.h"
#include "adserver/cache/TEAdCacheController.h"
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPropertyList.h"
#include "identity/TEDorranRequestManager.h"
#include "identity/TETevraIDManager.h"

namespace {

/// TEBindContext for the callbacks about one cache. The configuration knows their creative type only as a number.
template <class... Rest>
std::function<void(int32_t, PLURLRef, PLStringRef, PLStringRef, int32_t, Rest...)> adapt(
    void (*callback)(void*, int32_t, PLURLRef, PLStringRef, PLStringRef, TECreativeType, Rest...), void* context) {
  if (!callback) return nullptr;
  return [=](int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section, int32_t creativeType,
             Rest... rest) {
    callback(context, token, serverURL, bundleID, section, TECreativeType{creativeType}, rest...);
  };
}

/// The older callback knows no token, and answers by returning.
auto adapt(TELegacyRequestConstructionCallback callback, void* context) {
  return [=](int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section, int32_t creativeType,
             PLMutableDictionaryRef headers, PLMutableDictionaryRef properties) {
    const TEMutableArray requesterIdentifiers = TEPLArrayCreateMutable();
    if (callback(context, serverURL, bundleID, section, TECreativeType{creativeType}, headers, properties,
                 requesterIdentifiers.get())) {
      TEAdServer_SetPropertiesForAdRequest(token, headers, properties, requesterIdentifiers);
    } else {
      TEAdServer_SetPropertiesForAdRequest(token, nullptr, nullptr, nullptr);
    }
  };
}

void initialize(const char* exportName, auto callback, void* context, PLStringRef deviceModel,
                PLStringRef operatingSystemDescription) {
  if (TEAssert(callback, "The request construction callback must not be NULL in %s", exportName)) {
    TEConfiguration().requestConstructionCallback.set(adapt(callback, context));
  }
  TEConfiguration().deviceModel.set(TEDeepCopy(deviceModel));
  TEConfiguration().operatingSystemDescription.set(TEDeepCopy(operatingSystemDescription));
}

/// NaN is in no range.
double inRangeOrUnavailable(double value, double lowest, double highest) {
  return value >= lowest && value <= highest ? value : kTEAdServer_LocationUnavailable;
}

template <class Change>
void changeClient(PLStringRef bundleID, Change change) {
  TEDispatchAsyncFunction(TEAdServerQueue(), [bundleID = TEDeepCopy(bundleID), change = std::move(change)] {
    if (TEAdServerClient* client = TEAdServerClient::clientForBundleID(bundleID)) change(*client);
  });
}

}  // namespace

void TEAdServer_Initialize(TERequestConstructionCallback callback, void* context, PLStringRef deviceModel,
                           PLStringRef operatingSystemDescription) try {
  initialize(__func__, callback, context, deviceModel, operatingSystemDescription);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerInitialize(TELegacyRequestConstructionCallback callback, void* context, PLStringRef deviceModel,
                          PLStringRef operatingSystemDescription) try {
  TELog(TELogCategory::Internal, "%s is deprecated; use TEAdServer_Initialize instead.", __func__);
  initialize(__func__, callback, context, deviceModel, operatingSystemDescription);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetSecureStorageCallbacks(TESecureStorageStoreCallback store, TESecureStorageCopyCallback copy,
                                         void* context) try {
  TEConfiguration().secureStoreCallback.set(TEBindContext(store, context));
  TEConfiguration().secureCopyCallback.set(TEBindContext(copy, context));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetAdValidationCallback(TEAdValidationCallback callback, void* context) try {
  TEConfiguration().adValidationCallback.set(adapt(callback, context));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetRequestCompleteCallback(TERequestCompleteCallback callback, void* context) try {
  TEConfiguration().requestCompleteCallback.set(TEBindContext(callback, context));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetCacheDirectory(PLURLRef directory, int32_t maximumSize) try {
  TEDispatchAsyncMemberCall(TEAdServer::sharedInstance(), &TEAdServer::setCacheDirectory, TECast<PLURLRef>(directory),
                            maximumSize);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetCurrentUser(PLStringRef tarn, bool velmEnabled, PLStringRef storefront,
                              TEAdServerDorranRequestCallback callback, void* context) try {
  TESetDorranRequestCallback(callback, context);
  TELog(TELogCategory::ServerRequest, "Setting current user to %@, velm enabled for this device? %s, storefront %@",
        tarn, velmEnabled ? "YES" : "NO", storefront);
  if (!TEAssert(TECast<PLStringRef>(tarn),
                "Tarns must be provided to TevraCore as strings (TEAdServerSetCurrentUser)")) {
    return;
  }

  TEConfiguration().storefront.set(TEDeepCopy(storefront));
  const TEString previousTarn = TEConfiguration().currentTarn.exchange(TEDeepCopy(tarn));
  TELog(TELogCategory::Heartbeat, "%s: Tarn %@ => %@", __func__, previousTarn, tarn);

  TETevraIDManager& accounts = TETevraIDManager::sharedInstance();
  accounts.getWorkQueue().resume();
  TEDispatchAsyncMemberCall(accounts, &TETevraIDManager::makeCurrentAccountActive);
  TEDorranRequestManager_FlushParkedRequests();
  TEDispatchAsyncMemberCall(TEAdServer::sharedInstance(), &TEAdServer::userWasSet);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetDefaultAdServerURL(PLURLRef url) try {
  TEConfiguration().defaultAdServerURL.set(TECast<PLURLRef>(url));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetConnectionType(TEAdConnection connectionType) try {
  TEConfiguration().connectionType.set(connectionType);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetBackoffGain(double seconds) try {
  TEConfiguration().backoffGain.set(seconds);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_SetCurrentLocation(double latitude, double longitude, double altitude, double speed, double course,
                                   double horizontalAccuracy) try {
  TEConfiguration().currentLocation.set({.latitude = inRangeOrUnavailable(latitude, -90, 90),
                                         .longitude = inRangeOrUnavailable(longitude, -180, 180),
                                         .altitude = altitude,
                                         .speed = speed,
                                         .course = inRangeOrUnavailable(course, 0, 360),
                                         .horizontalAccuracy = horizontalAccuracy > 0 ? horizontalAccuracy : 0});
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

double TEAdServer_RequestedLocationAccuracy() try {
  return TEConfiguration().requestedLocationAccuracy.get();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return 0.0;
}

void TEAdServerClearCaches() try {
  TEDispatchAsyncMemberCall(TEAdServer::sharedInstance(), &TEAdServer::clearCaches);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerResetAllBackoff() try {
  TEDispatchAsyncMemberCall(TEAdServer::sharedInstance(), &TEAdServer::resetAllBackoff);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerRequestPropertiesBecameAvailable() try {
  TEDispatchAsyncFunction(TEAdServerQueue(),
                          [] { TEAdCacheController::forEachController(&TEAdCacheController::processPendingRequests); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

PLDataRef TEAdServer_CopyHeartbeatToken(PLAbsoluteTime* expiration, PLErrorRef* error) try {
  TEHeartbeatToken heartbeat =
      TEDispatchSyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::copyHeartbeatToken);
  if (expiration) *expiration = heartbeat.expiration;
  if (error && heartbeat.error) *error = heartbeat.error.detach();
  return heartbeat.token.detach();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return nullptr;
}

PLDataRef TEAdServerCopyHeartbeatToken(PLErrorRef* error) {
  return TEAdServer_CopyHeartbeatToken(nullptr, error);
}

void TEAdServer_RegisterClient(PLStringRef bundleID, bool isDefaultClient) try {
  const auto kind = isDefaultClient ? TEAdServerClientKind::Default : TEAdServerClientKind::Ruvo;
  TEDispatchAsyncFunction(
      TEAdServerQueue(), [bundleID = TEDeepCopy(bundleID), kind] { TEAdServerClient::registerClient(bundleID, kind); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_ActivateClient(PLStringRef bundleID) try {
  changeClient(bundleID, [](TEAdServerClient& client) { client.isActive = true; });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_DeactivateClient(PLStringRef bundleID) try {
  changeClient(bundleID, [](TEAdServerClient& client) { client.isActive = false; });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_SetTagContextForClient(PLStringRef bundleID, PLArrayRef tags) try {
  changeClient(bundleID, [tags = TEDeepCopy(tags)](TEAdServerClient& client) { client.tags = tags; });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_SetAuditTokenForClient(PLStringRef bundleID, PLTypeRef auditToken) try {
  changeClient(bundleID, [token = TEValue(auditToken)](TEAdServerClient& client) { client.auditToken = token; });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_UpdateStartTimeForClient(PLStringRef bundleID) try {
  if (!TEAssert(bundleID, "Unable to update the start time for a client with NULL bundle ID.")) return;
  changeClient(bundleID, [](TEAdServerClient& client) { client.startTime = PLAbsoluteTimeGetCurrent(); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}
