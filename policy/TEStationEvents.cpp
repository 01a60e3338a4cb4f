/*
 * Builds the reports about stations and queues them as ad server requests. Each report starts from
 * its own fields, and makeReport adds the station's data, the device model and a coarsened
 * location. Listening events and client events also carry the account's ID and go to the effective
 * server, while tile impressions do neither. Only listening events get a routing header.
 */
#include "policy/TEStationEvents.h"

#include "adserver/events/TEEventQueue.h"
#include "adserver/targeting/TELocation.h"
#include "foundation/TETimeZone.h"
#include "identity/TETevraIDManager.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

constinit const TEKey kRoutingHashHeader{"x-vossel-tevra-routing-hash"};
constexpr size_t kRoutingHashLength = 8;

// Blocks until the ID manager's queue has answered. Calling it from work that this queue is itself
// waiting for would deadlock.
TEData copyRadioTevraID() {
  return TEDispatchSyncMemberCall(TETevraIDManager::sharedInstance(),
                                  &TETevraIDManager::copyTevraIDDataForCurrentAccount, TEAdServerClientKind::Ruvo);
}

/// `fields`, together with what every report says about the station and the device.
TEDictionary makeReport(PLDataRef stationData, std::initializer_list<TEMutableDictionary::Entry> fields) {
  // The location is coarsened to a grid before it enters the report, so the exact position is not
  // sent.
  const TELocation location = TELocationCoarsenToGrid(TELocationRecord().location());
  TEMutableDictionary report = TEPLDictionaryCreateMutable(fields);
  report.set(keys::stationBlob, stationData);
  report.set(keys::deviceModel, TEConfiguration().deviceModel.get());
  report.set(keys::latitude, location.latitude);
  report.set(keys::longitude, location.longitude);
  return report;
}

// Takes the first 8 characters of the ID's base64 form, which stand for its first 6 bytes. A
// shorter text is used whole, and if there is no text the header is left out.
TEDictionary makeRoutingHeaders(PLDataRef tevraID) {
  TEMutableDictionary headers = TEPLDictionaryCreateMutable();
  if (const auto base64 = TEPLStringToStdString(TEBase64Encode(tevraID))) {
    headers.set(kRoutingHashHeader, base64->substr(0, kRoutingHashLength));
  }
  return headers;
}

}  // namespace

void TEReportListeningEvents(const TERadioClient& client, PLDataRef stationData, const TEArray& events) {
  // Fetched once for both the report and the header, so the two agree even if the account changes
  // in between.
  const TEData tevraID = copyRadioTevraID();
  const TEDictionary report = makeReport(stationData, {{keys::events, events}, {keys::TevraID, tevraID}});
  TEAdServerEnqueueEventRequest(client.effectiveServerURL(), client.bundleID, kTERequestType_LogListeningEvents, report,
                                makeRoutingHeaders(tevraID));
}

void TEReportStationTileImpression(const TERadioClient& client, PLAbsoluteTime timestamp, PLDataRef stationData) {
  const TEDictionary report = makeReport(stationData, {{keys::timestamp, TEAbsoluteToUnixTime(timestamp)}});
  // A tile may show any station, so it is none of the current station's server's business.
  TEAdServerEnqueueEventRequest(client.serverURL, client.bundleID, kTERequestType_LogTileImpressionEvent, report,
                                nullptr);
}

void TEReportStationClientEvent(const TERadioClient& client, TEImpressionSource impressionSource,
                                PLAbsoluteTime timestamp, PLDataRef eventData) {
  // The array behind a named initializer_list lives as long as the list, so the entries are still
  // valid when makeReport copies them.
  const std::initializer_list<TEMutableDictionary::Entry> fields{
      {keys::TevraID, copyRadioTevraID()},
      {keys::bundleID, client.bundleID},
      {keys::timestamp, TEAbsoluteToUnixTime(timestamp)},
      {keys::timezone, TEHoursAheadOfUTC()},
      {keys::MelodanStore, TEConfiguration().storefront.get()},
      {keys::visuallyEngaged, client.isVisuallyEngaged},
      {keys::impressionSource, impressionSource},
      {keys::eventData, eventData},
  };
  TEAdServerEnqueueEventRequest(client.effectiveServerURL(), client.bundleID, kTERequestType_LogStationClientEvent,
                                makeReport(client.station.data, fields), nullptr);
}
