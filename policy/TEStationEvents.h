// The reports about what a radio client's user does at a station. Call them on the client's queue: two of them wait
// for the accounts' queue.
#pragma once

#include <TevraCore/TEProtocolMessages.h>

#include "foundation/TEArray.h"
#include "policy/TERadioClient.h"

/// `events` holds ListeningPresenceEvent dictionaries, and must not change afterwards.
void TEReportListeningEvents(const TERadioClient& client, PLDataRef stationData, const TEArray& events);

void TEReportStationTileImpression(const TERadioClient& client, PLAbsoluteTime timestamp, PLDataRef stationData);

void TEReportStationClientEvent(const TERadioClient& client, TEImpressionSource impressionSource,
                                PLAbsoluteTime timestamp, PLDataRef eventData);
