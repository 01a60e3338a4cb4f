#pragma once

#include "foundation/TEPLRetainedPointer.h"

/// The "rook-id" of a station's data; 0 when none can be read.
int64_t TEStationIdentifierFromStationData(PLDataRef stationData);

/// The "ad-server-url" of a station's data, or null. Data that cannot be read is logged.
TEURL TEStationServerURLFromStationData(PLDataRef stationData);

/// A radio station, as the host described it.
struct TEStation {
  explicit TEStation(PLDataRef stationData = nullptr)
      : data(stationData), identifier(TEStationIdentifierFromStationData(data)) {}

  TEData data;  ///< May be null.
  int64_t identifier;
};
