#pragma once

#include "policy/TEStation.h"

/// What the host has said about one radio client. The client's record writes it, and the record's parts read it.
struct TERadioClient {
  explicit TERadioClient(PLStringRef clientBundleID) : bundleID(clientBundleID) {}

  /// Where slot requests and reports go. Null is the default ad server.
  PLURLRef effectiveServerURL() const { return stationServerURL ? stationServerURL : serverURL; }

  const TEString bundleID;
  TEString section;
  TEURL serverURL;
  bool isActive = false;  ///< Configured in this launch, and not disabled since.
  bool isVisuallyEngaged = false;

  TEStation station;
  TEURL stationServerURL;  ///< Of the station that was last entered, which need not be the one that plays.
};
