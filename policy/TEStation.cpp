/*
 * Decodes a station's property list afresh on each call to read its identifier or its ad server's
 * URL.
 */
#include "policy/TEStation.h"

#include "foundation/TELog.h"
#include "foundation/TEPropertyList.h"

namespace keys {
constinit const TEKey rookID{"rook-id"};
constinit const TEKey adServerURL{"ad-server-url"};
}  // namespace keys

// No error is requested or logged, so 0 may mean null data, unreadable data or a missing key.
int64_t TEStationIdentifierFromStationData(PLDataRef stationData) {
  if (!stationData) return 0;
  const TEValue decoded = TEPLPropertyListCreateWithData(stationData, kPLImmutable);
  return TEDictionary::from(decoded).int64(keys::rookID).value_or(0);
}

TEURL TEStationServerURLFromStationData(PLDataRef stationData) {
  if (!stationData) return nullptr;
  TEError error;
  const TEValue decoded = TEPLPropertyListCreateWithData(stationData, kPLImmutable, &error);
  const TEDictionary station = TEDictionary::from(decoded);
  // The second message is for data that did decode, but to something other than a dictionary.
  if (!decoded) {
    TELog(TELogCategory::PolicyEngine, "Unable to decode station data: %@", error);
  } else if (!station) {
    TELog(TELogCategory::PolicyEngine, "Decoded station data is not a dictionary.");
  }
  return TEAdopt(PLURLCreateWithString(station.string(keys::adServerURL)));
}
