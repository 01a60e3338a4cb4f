#include "player.h"

typedef struct {
  varro_semaphore_t answered;
  PLDictionaryRef ad;
} AdRequest;

// Runs on one of the library's threads. What it is given is only lent.
static void receive_ad(int32_t request_number, void* context, PLDictionaryRef ad, PLErrorRef error) {
  AdRequest* request = context;
  if (error) TELL("Gets no ad: %@", error);
  request->ad = PLRetain(ad);
  varro_semaphore_signal(request->answered);
}

static PLDictionaryRef copy_next_banner(void) {
  AdRequest request = {.answered = varro_semaphore_create(0)};
  TEAdServerRequestAd(NULL, SHOP_CLIENT, NULL, kTECreativeType_Banner, receive_ad, &request);
  varro_semaphore_wait(request.answered);
  varro_release(request.answered);
  return request.ad;
}

bool show_banner(void) {
  TELL("Asks for a banner.");
  PLDictionaryRef ad = copy_next_banner();
  if (!ad) return false;
  PLStringRef identifier = TEAdData_AdIdentifier(ad);

  TELL("Shows \"%@\".", name_of_ad(ad));
  TEAdServerDidShowAd(identifier);
  pass_time(1.2);  // The library counts the impression once the ad has been visible for long enough.

  TELL("The user clicks it.");
  TEAdServerReportClickOnAd(identifier, 120, 24, 320, 50);
  TEAdServerConfirmClickOnAd(identifier);
  pass_time(0.3);

  TELL("Hides it, and gives it back.");
  TEAdServerDidHideAd(identifier);
  TEAdServerReturnImpression(identifier);
  PLRelease(ad);
  return true;
}
