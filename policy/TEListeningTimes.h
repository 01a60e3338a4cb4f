#pragma once

#include <TevraCore/TEProtocolMessages.h>

#include <map>

#include "foundation/TEDictionary.h"
#include "policy/TERadioClient.h"

/// For how many seconds a client's user has listened since each kind of ad and since the last slot request: what the
/// server needs to decide whether an ad is due. Use it on the client's queue.
class TEListeningTimes {
 public:
  explicit TEListeningTimes(const TERadioClient& client) : client_(client) {}

  bool isListening() const { return listeningStartTime_.has_value(); }

  /// Both count the open interval, if there is one, for the station that is current now.
  void startListening();
  void stopListening();

  /// Closes the open interval without counting it.
  void abandonListening() { listeningStartTime_.reset(); }

  /// Whatever is not video counts as audio.
  void resetForAd(TECreativeType creativeType);
  void resetForStationEntryAd(int64_t stationIdentifier);

  /// The up-to-date times as fields of an AdSlotRequest. The time since the last slot request starts again.
  TEMutableDictionary takeSlotRequestFields(int64_t stationIdentifier);

  /// As entries of the client's stored record.
  TEMutableDictionary serialize() const;
  void restore(const TEDictionary& stored);

  TEString description() const;

 private:
  void accrueListeningTime();
  void restoreStations(const TEDictionary& stations);
  double sinceLastAd() const { return std::min(sinceLastAudioAd_, sinceLastVideoAd_); }

  const TERadioClient& client_;
  std::optional<PLAbsoluteTime> listeningStartTime_;

  double sinceLastAudioAd_ = 0;
  double sinceLastVideoAd_ = 0;
  double sinceLastSlotRequest_ = 0;
  double sinceLastStationEntryAd_ = 0;
  std::map<int64_t, double> sinceLastStationEntryAdByStation_;  ///< Only for stations that have played one.

  // Not positive for never.
  PLAbsoluteTime lastAudioAdTimestamp_ = 0;
  PLAbsoluteTime lastVideoAdTimestamp_ = 0;
};
