#include "player.h"

typedef struct {
  varro_semaphore_t answered;
  PLArrayRef ads_if_looking;
  PLArrayRef ads_if_listening;
} AdBreak;

static void receive_ads(PLStringRef slot, PLArrayRef ads_if_looking, PLArrayRef ads_if_listening, void* context) {
  AdBreak* ad_break = context;
  ad_break->ads_if_looking = PLRetain(ads_if_looking);
  ad_break->ads_if_listening = PLRetain(ads_if_listening);
  varro_semaphore_signal(ad_break->answered);
}

// A real player has this from its radio service.
static PLDataRef create_station_data(void) {
  PLMutableDictionaryRef station = PLDictionaryCreateMutable();
  set_integer(station, PLSTR("rook-id"), 7);
  PLDataRef data = PLPropertyListCreateData(station, kPLPropertyListBinaryFormat, NULL);
  PLRelease(station);
  return data;
}

static void play_ads(PLArrayRef ads) {
  for (PLIndex i = 0; i < PLArrayGetCount(ads); i++) {
    PLDictionaryRef ad = PLArrayGetValueAtIndex(ads, i);
    TELL("Plays the ad \"%@\".", name_of_ad(ad));
    TEAdPolicyEngine_AdStarted(RADIO_CLIENT, TEAdData_AdIdentifier(ad));
    pass_time(1.2);
    TEAdPolicyEngine_AdFinished(RADIO_CLIENT, TEAdData_AdIdentifier(ad), NULL);
  }
}

static void return_and_release(PLArrayRef ads) {
  for (PLIndex i = 0; i < PLArrayGetCount(ads); i++) {
    TEAdPolicyEngine_ReturnAd(RADIO_CLIENT, TEAdData_AdIdentifier(PLArrayGetValueAtIndex(ads, i)));
  }
  PLRelease(ads);
}

bool listen_to_radio(void) {
  PLDataRef station = create_station_data();
  PLStringRef slot = PLSTR("break-1");

  TELL("Tunes in to station 7, and plays a song.");
  TEAdPolicyEngineConfigureClient(RADIO_CLIENT, NULL, NULL);
  TEAdPolicyEngine_DidEnterStation(RADIO_CLIENT, station);
  TEAdPolicyEngine_DidBeginPlayback(RADIO_CLIENT, station, NULL);
  pass_time(0.5);

  TELL("Asks what to play in the break after the song.");
  AdBreak ad_break = {.answered = varro_semaphore_create(0)};
  TEAdPolicyEngine_RequestAdsForSlot(RADIO_CLIENT, slot, station, NULL, NULL, false, receive_ads, &ad_break);
  varro_semaphore_wait(ad_break.answered);
  varro_release(ad_break.answered);
  const bool is_filled = ad_break.ads_if_listening != NULL;

  // Nobody is looking at this player. The ads of both kinds go back, played or not.
  TEAdPolicyEngine_WillBeginAdSlot(RADIO_CLIENT, slot, false, kTEAdSpaceType_SongBreak);
  play_ads(ad_break.ads_if_listening);
  return_and_release(ad_break.ads_if_listening);
  return_and_release(ad_break.ads_if_looking);
  TEAdPolicyEngine_DidFinishAdSlot(RADIO_CLIENT, slot, 0);

  TELL("Plays the next song.");
  TEAdPolicyEngine_DidBeginPlayback(RADIO_CLIENT, station, NULL);
  pass_time(5.5);  // The library saves each change within five seconds.
  TEAdPolicyEngine_DidStopPlayback(RADIO_CLIENT, NULL);

  PLRelease(station);
  return is_filled;
}
