#include "player.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

void print_line(PLStringRef owned_line) {
  printf("%s\n", PLStringGetCString(owned_line, NULL));
  fflush(stdout);
  PLRelease(owned_line);
}

void pass_time(double seconds) {
  const long milliseconds = (long)(seconds * 1000);
  thrd_sleep(&(struct timespec){milliseconds / 1000, milliseconds % 1000 * 1000000}, NULL);
}

PLTypeRef name_of_ad(PLDictionaryRef ad) {
  return PLDictionaryGetValue(ad, PLSTR("humanReadableName"));
}

void set_integer(PLMutableDictionaryRef dictionary, PLStringRef key, int32_t value) {
  PLNumberRef number = PLNumberCreate(kPLNumberSInt32Type, &value);
  PLDictionarySetValue(dictionary, key, number);
  PLRelease(number);
}

static void print_failed_check(void* context, PLStringRef category, PLStringRef message) {
  TELL("FAILED CHECK: %@", message);
}

// The library asks this before it fetches ads. Only the host knows the screen.
static void complete_request(void* context, int32_t token, PLURLRef server, PLStringRef client, PLStringRef section,
                             TECreativeType type, PLMutableDictionaryRef headers, PLMutableDictionaryRef properties) {
  set_integer(properties, PLSTR("screenWidth"), 1920);
  set_integer(properties, PLSTR("screenHeight"), 1080);
  set_integer(properties, PLSTR("screenDPI"), 96);
  TEAdServer_SetPropertiesForAdRequest(token, headers, properties, NULL);
}

// Each new ad comes here before it is cached. This is the moment to download what it needs, and the answer can wait
// until that is done.
static void validate_ad(void* context, int32_t token, PLURLRef server, PLStringRef client, PLStringRef section,
                        TECreativeType type, PLDictionaryRef ad) {
  TELL("Accepts the new ad \"%@\".", name_of_ad(ad));
  TEAdServerAcceptAdData(token, server, client, section, type, ad);
}

// The order is that of TEAdServer.h.
static void start_library(PLURLRef server, PLURLRef directory) {
  TEAdServerSetAssertCallback(print_failed_check, NULL);
  TEAdServer_Initialize(complete_request, NULL, PLSTR("ExampleDevice"), PLSTR("ExampleOS 1.0"));
  TEAdServerSetSecureStorageCallbacks(store_secret, copy_secret, (void*)directory);
  TEAdServerSetAdValidationCallback(validate_ad, NULL);
  TEAdServerSetDefaultAdServerURL(server);
  TESetDeviceIdentifier(PLSTR("example-device-1"));
  TEAdServerSetCacheDirectory(directory, 4 << 20);
  TEAdServerSetCurrentUser(ACCOUNT, false, PLSTR("example-storefront"), ask_store, NULL);

  TEAdServer_RegisterClient(SHOP_CLIENT, true);
  TEAdServer_ActivateClient(SHOP_CLIENT);
  TELL("Has started, with the account %@.", ACCOUNT);
}

static bool play_scene(const char* name) {
  if (strcmp(name, "banner") == 0) return show_banner();
  if (strcmp(name, "opt-out") == 0) return opt_out();
  if (strcmp(name, "radio") == 0) return listen_to_radio();
  TELL("Knows no scene \"%s\".", name);
  return false;
}

typedef struct {
  char** scenes;
  bool went_well;
} Session;

static void play_session(void* context) {
  Session* session = context;
  for (char** scene = session->scenes; *scene && session->went_well; scene++) session->went_well = play_scene(*scene);
  PLRunLoopStop(PLRunLoopGetMain());
}

static PLURLRef create_url(PLURLRef (*create)(PLStringRef), const char* argument) {
  PLStringRef text = PLStringCreateWithCString(argument);
  PLURLRef url = create(text);
  PLRelease(text);
  return url;
}

int main(int argc, char** argv) {
  // These two are kept until the process ends, as the library's callbacks are.
  static PLURLRef server, directory;
  if (argc > 3) {
    server = create_url(PLURLCreateWithString, argv[1]);
    directory = create_url(PLURLCreateWithFileSystemPath, argv[2]);
  }
  if (!server || !directory) {
    fputs("usage: player SERVER_URL DIRECTORY (banner | opt-out | radio)...\n", stderr);
    return 2;
  }
  start_library(server, directory);

  // All HTTP is done on the main run loop. This thread runs it, while another plays the user.
  Session session = {.scenes = argv + 3, .went_well = true};
  varro_async_f(varro_get_global_queue(), &session, play_session);
  PLRunLoopRun(PLRunLoopGetMain());

  // There is nothing to shut down.
  TELL("Quits.");
  return session.went_well ? EXIT_SUCCESS : EXIT_FAILURE;
}
