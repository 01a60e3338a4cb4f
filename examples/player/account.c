#include <string.h>

#include "player.h"

// Secure storage. The records hold tokens, so a real player gives them to its system's store for secrets. This one
// keeps them in a file that only its user may read.

void store_secret(void* directory, PLStringRef key, PLDataRef data) {
  PLURLRef file = PLURLCreateCopyAppendingPathComponent(directory, key);
  if (data) {
    PLURLWriteDataAndPropertiesToResource(file, data, NULL);
  } else {
    PLURLDestroyResource(file, NULL);
  }
  PLRelease(file);
}

PLDataRef copy_secret(void* directory, PLStringRef key) {
  PLURLRef file = PLURLCreateCopyAppendingPathComponent(directory, key);
  PLDataRef data = PLURLCreateDataAndPropertiesFromResource(file, NULL);
  PLRelease(file);
  return data;
}

// Store requests. A real player posts `body` and `headers` to its store, at the endpoint that `bag_key` names, and
// passes on the answer when it comes. This one has no store, and answers for it.

static void answer(int32_t token, const char* text, PLDictionaryRef headers) {
  PLDataRef body = PLDataCreate(text, (PLIndex)strlen(text));
  TEAdServerDorranRequestCompleted(token, body, headers, NULL);
  PLRelease(body);
}

void ask_store(void* context, int32_t token, PLStringRef bag_key, PLDataRef body, PLDictionaryRef headers) {
  static bool is_opted_out;  // These calls come one at a time.
  TELL("Asks its store: %@", bag_key);

  if (PLEqual(bag_key, PLSTR("kerrow-get"))) {
    answer(token,
           is_opted_out ? "{\"status\":1602,\"oo-timestamp\":0,\"payload\":{}}"
                        : "{\"status\":0,\"oo-timestamp\":0,\"payload\":{\"segments\":[\"jazz\"]}}",
           NULL);
  } else if (PLEqual(bag_key, PLSTR("kerrow-opt-out")) || PLEqual(bag_key, PLSTR("kerrow-opt-in"))) {
    is_opted_out = PLEqual(bag_key, PLSTR("kerrow-opt-out"));
    answer(token, "{}", NULL);
  } else if (PLEqual(bag_key, PLSTR("getVelm"))) {
    PLMutableDictionaryRef response_headers = PLDictionaryCreateMutable();
    PLDictionarySetValue(response_headers, PLSTR("x-vossel-hb-data"), PLSTR("example-velm-token"));
    answer(token, "<plist><dict><key>velm</key><false/></dict></plist>", response_headers);
    PLRelease(response_headers);
  } else {
    TEAdServerDorranRequestCompleted(token, NULL, NULL, PLSTR("This store sells no subscriptions."));
  }
}

// The scene.

typedef struct {
  varro_semaphore_t answered;
  int32_t status;
} StatusRequest;

static void receive_status(PLStringRef account, int32_t status, void* context) {
  StatusRequest* request = context;
  request->status = status;
  varro_semaphore_signal(request->answered);
}

static int32_t ask_for_opt_in_status(void) {
  StatusRequest request = {.answered = varro_semaphore_create(0)};
  TERequestOptedInStatusForTarn(ACCOUNT, receive_status, &request);
  varro_semaphore_wait(request.answered);
  varro_release(request.answered);
  return request.status;
}

bool opt_out(void) {
  PLStringRef before = TECopyTevraIDForTarn(ACCOUNT, true);
  TELL("The user, known to the ad server as %@, opts out of tracking.", before);
  TESetOptedInStatusForTarn(ACCOUNT, false);

  const bool is_opted_out = ask_for_opt_in_status() == kTEOptInStatus_OptedOut;
  PLStringRef after = TECopyTevraIDForTarn(ACCOUNT, true);
  const bool is_unknown_again = is_opted_out && after && !PLEqual(before, after);
  if (is_unknown_again) TELL("The store agrees, and the user's identifier is now %@.", after);

  PLRelease(before);
  PLRelease(after);
  return is_unknown_again;
}
