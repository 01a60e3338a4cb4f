// A host that loads the shipped library and keeps it busy, until its standard input is closed. It prints a line for
// each thing that happens:
//
//     log TEXT        the start of a line of the library's log
//     failed TEXT     a failed check
//     shows AD        it is about to make the ad count
//     reported LABEL  the impression of that ad, or the pass event with that serial number, is in the event queue
#define _POSIX_C_SOURCE 200809L

#include <TevraCore/TevraCore.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define TE(function) (__extension__(__typeof__(&function)) dlsym(library, #function))

enum { SECTION_COUNT = 3, EARLY_EVENT_COUNT = 20, STORE_SIZE = 256 << 20, LINE_LENGTH = 200 };
enum { PAUSE_MS = 5, LINGERING_MS = 30 };

static void* library;
static pthread_rwlock_t library_lock = PTHREAD_RWLOCK_INITIALIZER;
static atomic_bool is_unloading;

static PLURLRef server, directory;
static const char* launch_name;
static const char* ending;
static atomic_bool should_end;

// Left to itself, ThreadSanitizer fails a process only at its exit, which one that is killed never reaches.
const char* __tsan_default_options(void) {
  return "halt_on_error=1 atexit_sleep_ms=0";
}

// AddressSanitizer guesses where the thread-local variables of a library from dlopen lie, and its search for leaks
// crashes when the guess is wrong.
const char* __asan_default_options(void) {
  return "intercept_tls_get_addr=0";
}

static void sleep_ms(long milliseconds) {
  nanosleep(&(struct timespec){.tv_nsec = milliseconds * 1000000}, NULL);
}

// One write for each line, so that the lines of threads do not mix and a kill loses none.
static void print(const char* kind, PLTypeRef string) {
  const char* text = PLStringGetCString(string, NULL);
  const size_t length = strcspn(text, "\n");
  dprintf(STDOUT_FILENO, "%s %.*s\n", kind, (int)(length < LINE_LENGTH ? length : LINE_LENGTH), text);
}

static void exit_if_due(const char* place) {
  if (strcmp(ending, place) == 0 && atomic_exchange(&should_end, false)) exit(EXIT_SUCCESS);
}

// Callbacks go on coming after dlclose, but may no longer call the library.
static bool enter_library(void) {
  if (is_unloading) return false;
  pthread_rwlock_rdlock(&library_lock);
  if (library) return true;
  pthread_rwlock_unlock(&library_lock);
  return false;
}

static void leave_library(void) {
  pthread_rwlock_unlock(&library_lock);
}

static void unload_library(void) {
  is_unloading = true;
  pthread_rwlock_wrlock(&library_lock);
  dlclose(library);
  library = NULL;
  pthread_rwlock_unlock(&library_lock);
}

// The load.

static void print_once_enqueued(PLStringRef label) {
  // It does nothing, but waits for the calls before it.
  TE(TEAdServer_MarkPlaybackStartForAd)(PLSTR("no ad"));
  print("reported", label);
}

static void report_pass_event(void) {
  static atomic_int count;
  PLStringRef serial_number = PLStringCreateWithFormat("pass-%s-%d", launch_name, count++);
  TE(TEAdServer_ReportPassEvent)(0, PLSTR("team"), PLSTR("type"), serial_number, PLSTR("reporter"));
  print_once_enqueued(serial_number);
  PLRelease(serial_number);
}

static void store_resource(void) {
  PLDataRef data = PLDataCreate("image", 5);
  TE(TEResourceCacheSetDataForURL)(data, server, NULL, PLAbsoluteTimeGetCurrent() + 3600, NULL, false, NULL, NULL);
  PLRelease(data);
}

static void use_ad(PLDictionaryRef ad) {
  static atomic_int count;
  const enum { UNSEEN, COUNTED_AT_ONCE, PLAYED } use = count++ % 3;
  PLStringRef name = PLDictionaryGetValue(ad, PLSTR("uniqueIdentifier"));
  PLStringRef identifier = TE(TEAdData_AdIdentifier)(ad);

  if (use != UNSEEN) print("shows", name);
  if (use == COUNTED_AT_ONCE) TE(TEAdServerAdShouldImpress)(identifier);
  if (use == PLAYED) TE(TEAdServer_MarkPlaybackStartForAd)(identifier);
  sleep_ms(PAUSE_MS);
  if (use == PLAYED) TE(TEAdServer_MarkPlaybackStopAndAccrueTimeForAd)(identifier, NULL);
  TE(TEAdServerReturnImpression)(identifier);
  if (use != UNSEEN) print_once_enqueued(name);

  if (use == UNSEEN) report_pass_event();
  if (count % 16 == 0) store_resource();
}

static void request_ad(PLStringRef section);

static void receive_ad(int32_t request_number, void* section, PLDictionaryRef ad, PLErrorRef error) {
  exit_if_due("completion");
  if (!enter_library()) return;
  if (ad) use_ad(ad);
  request_ad(section);
  leave_library();
}

static void request_ad(PLStringRef section) {
  TE(TEAdServerRequestAd)(NULL, PLSTR("busy.host"), section, kTECreativeType_Banner, receive_ad, (void*)section);
}

// The start.

static void print_log_line(void* context, PLStringRef category, PLStringRef message) {
  print("log", message);
  exit_if_due("logging");
}

static void print_failed_check(void* context, PLStringRef category, PLStringRef message) {
  print("failed", message);
}

static void complete_request(void* context, int32_t token, PLURLRef url, PLStringRef client, PLStringRef section,
                             TECreativeType type, PLMutableDictionaryRef headers, PLMutableDictionaryRef properties) {
  if (!enter_library()) return;
  PLNumberRef size = PLNumberCreate(kPLNumberSInt32Type, &(int32_t){100});
  PLDictionarySetValue(properties, PLSTR("screenWidth"), size);
  PLDictionarySetValue(properties, PLSTR("screenHeight"), size);
  PLDictionarySetValue(properties, PLSTR("screenDPI"), size);
  PLRelease(size);
  TE(TEAdServer_SetPropertiesForAdRequest)(token, headers, properties, NULL);
  leave_library();
}

static void store_secret(void* context, PLStringRef key, PLDataRef data) {
  PLURLRef file = PLURLCreateCopyAppendingPathComponent(directory, key);
  PLURLWriteDataAndPropertiesToResource(file, data, NULL);
  PLRelease(file);
}

static PLDataRef copy_secret(void* context, PLStringRef key) {
  PLURLRef file = PLURLCreateCopyAppendingPathComponent(directory, key);
  PLDataRef data = PLURLCreateDataAndPropertiesFromResource(file, NULL);
  PLRelease(file);
  return data;
}

static void ignore_store_request(void* context, int32_t token, PLStringRef bag_key, PLDataRef body,
                                 PLDictionaryRef headers) {}

static void start_library(void) {
  TE(TEAdServerSetLoggingCallback)(print_log_line, NULL);
  TE(TEAdServerSetAssertCallback)(print_failed_check, NULL);
  TE(TEAdServer_Initialize)(complete_request, NULL, PLSTR("BusyDevice"), PLSTR("BusyOS 1.0"));
  TE(TEAdServerSetSecureStorageCallbacks)(store_secret, copy_secret, NULL);
  TE(TEAdServerSetDefaultAdServerURL)(server);
  TE(TESetDeviceIdentifier)(PLSTR("device"));
  TE(TEAdServerSetCurrentUser)(PLSTR("1001"), false, PLSTR("storefront"), ignore_store_request, NULL);

  // These are part of the save that follows the opening of the store. The next one takes five seconds to come.
  for (int i = 0; i < EARLY_EVENT_COUNT; i++) report_pass_event();
  TE(TEAdServerSetCacheDirectory)(directory, STORE_SIZE);
  TE(TEResourceCacheConfigureCacheDirectory)(directory);

  const PLStringRef sections[SECTION_COUNT] = {PLSTR("top"), PLSTR("side"), PLSTR("bottom")};
  for (int i = 0; i < SECTION_COUNT; i++) request_ad(sections[i]);
}

static void* run_loop(void* context) {
  PLRunLoopRun(PLRunLoopGetMain());
  return NULL;
}

// Runs after the exit handlers of the library and of all it uses, and gives its threads time to trip over their work.
static void linger(void) {
  sleep_ms(LINGERING_MS);
}

static PLURLRef create_url(PLURLRef (*create)(PLStringRef), const char* argument) {
  PLStringRef text = PLStringCreateWithCString(argument);
  PLURLRef url = create(text);
  PLRelease(text);
  return url;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fputs("usage: busy_host SERVER_URL DIRECTORY LAUNCH_NAME (main | completion | logging | dlclose)\n", stderr);
    return EXIT_FAILURE;
  }
  server = create_url(PLURLCreateWithString, argv[1]);
  directory = create_url(PLURLCreateWithFileSystemPath, argv[2]);
  launch_name = argv[3];
  ending = argv[4];

  atexit(linger);
  library = dlopen(TEVRA_CORE_LIBRARY, RTLD_NOW);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return EXIT_FAILURE;
  }
  pthread_t loop;
  pthread_create(&loop, NULL, run_loop, NULL);
  start_library();

  while (getchar() != EOF) continue;
  if (strcmp(ending, "dlclose") == 0) {
    unload_library();
    linger();
    return EXIT_SUCCESS;
  }
  should_end = true;
  exit_if_due("main");
  pthread_join(loop, NULL);
}
