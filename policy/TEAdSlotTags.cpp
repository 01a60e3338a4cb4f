/*
 * Gathers the tags for one break into a single context, starting from the client's, and works out
 * which quarter of the local hour it is.
 */
#include "policy/TEAdSlotTags.h"

#include <array>
#include <cmath>

#include "adserver/TEAdServerClient.h"
#include "identity/TETevraIDManager.h"

namespace {

constinit const TEKey kStationTagPrefix{"stn-"};
constinit const TEKey kVelmTag{"velm"};

constexpr std::array kQuarterHourTags{"0-15", "15-30", "30-45", "45-0"};
constexpr double kSecondsPerQuarter = 15 * 60;

}  // namespace

const char* TEAdSlotQuarterHourTag(PLAbsoluteTime time) {
  // Infinity or NaN would reach the cast to an index below as NaN, which is undefined behaviour.
  if (!std::isfinite(time)) return "BADTIME";
  const double quarters = std::floor((time + PLTimeZoneGetSecondsFromUTC(time)) / kSecondsPerQuarter);
  const double quarter = std::fmod(quarters, kQuarterHourTags.size());
  // Local second 4000 is in quarter 4, which wraps to 0 and gives 0-15. Second -100 is in quarter
  // -1, which becomes 3 and gives 45-0.
  return kQuarterHourTags[static_cast<size_t>(quarter < 0 ? quarter + kQuarterHourTags.size() : quarter)];
}

TERef<TETagContext> TEAdSlotBuildTagContext(PLStringRef bundleID, const TEAdSlotDescriptor& slot,
                                            const TEArray& serverTags) {
  TERef<TETagContext> tags = TEAdServer_CopyTagContextForClient(bundleID);
  tags->addSerializedTags(slot.station.data, kStationTagPrefix);
  tags->addSerializedTags(slot.previousSongData);
  tags->addSerializedTags(slot.nextSongData);
  tags->appendTags(serverTags);
  tags->appendTags(TEPLArrayCreateWithValues({TEAdSlotQuarterHourTag(PLAbsoluteTimeGetCurrent())}));
  if (TETevraIDManager_DeviceIsVelmEnabled()) tags->appendTags(TEPLArrayCreateWithValues({kVelmTag}));
  return tags;
}
