// Log lines, failed checks and power-log records, all of which go to the host's callbacks.
//
// Nothing is formatted unless the host listens. Pass a costly argument as a function, and it is not even built:
//
//     TELog(TELogCategory::AdCache, "Evicting ad: %s", [&] { return ad.shortDescription(); });
#pragma once

#include <TevraCore/TELogging.h>

#include <vector>

#include "foundation/TEDictionary.h"
#include "foundation/TEFormat.h"

enum class TELogCategory {
  Internal,
  AdCache,
  ServerRequest,
  ServerEvent,
  PolicyEngine,
  Heartbeat,
  TevraID,
  Persistence,
  RequestSigning,
  ResourceCache,
  Power,
};

void TESetLoggingCallback(TELoggingCallback callback, void* context);
void TESetAssertCallback(TELoggingCallback callback, void* context);

bool TEIsLogging();
bool TEIsReportingAssertions();

void TELogMessage(TELogCategory category, PLStringRef message);
void TELogAssertionFailure(PLStringRef message);

/// Logs a line, formatted as by TEFormat.
template <class... Args>
void TELog(TELogCategory category, const char* format, const Args&... arguments) {
  if (TEIsLogging()) TELogMessage(category, TEFormat(format, arguments...));
}

/// Reports to the host when `condition` is false or null, and returns it so that the caller can leave early.
template <class Condition, class... Args>
bool TEAssert(const Condition& condition, const char* format, const Args&... arguments) {
  if (condition) [[likely]]
    return true;
  if (TEIsReportingAssertions()) TELogAssertionFailure(TEFormat(format, arguments...));
  return false;
}

/// For the handler that keeps std::bad_alloc from leaving an exported function.
inline void TEReportNoMemory(const char* function) {
  TEAssert(false, "%s was abandoned for lack of memory.", function);
}

/// Logs a record of `details` and, unless they hold an "event" of their own, the name under that key.
void TEPowerLogRecord(PLStringRef eventName, const TEDictionary& details);

/// TEPowerLogWithObjectsAndKeys for the library's own use. After the name come pairs of key and value:
///
///     TEPowerLog("HTTPRequest", "event", "Start", "bodyLength", length);
template <class... Args>
requires(sizeof...(Args) % 2 == 0) void TEPowerLog(const char* eventName, const Args&... keysAndValues) {
  if (!TEIsLogging()) return;
  const std::vector<TEBoxed> items{TEBoxed(format_detail::resolve(keysAndValues))...};
  const TEMutableDictionary details = TEPLDictionaryCreateMutable();
  for (size_t i = 0; i < items.size(); i += 2) details.set(items[i], items[i + 1]);
  TEPowerLogRecord(TEStdStringToPLString(eventName), details);
}

/// Holds back this thread's messages until the end of its scope. Declare it before taking a lock under which
/// something may log, so that a host whose callback calls the library cannot run into that lock.
/// Scopes may nest, and then the outermost holds all messages.
class TELogDeferral {
 public:
  struct Message {
    TELogCategory category;
    bool isAssertion;
    TEString text;
  };

  TELogDeferral();
  TELogDeferral(const TELogDeferral&) = delete;
  TELogDeferral& operator=(const TELogDeferral&) = delete;
  ~TELogDeferral();

 private:
  std::vector<Message> messages_;
};
