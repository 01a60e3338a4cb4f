#include "foundation/TELog.h"

#include <atomic>
#include <mutex>

namespace {

// In the order of TELogCategory.
constinit const TEKey kCategoryNames[] = {
    TEKey("TevraInternalLogging"),
    TEKey("TevraAdCacheLogging"),
    TEKey("TevraServerRequestLogging"),
    TEKey("TevraServerEventLogging"),
    TEKey("TevraPolicyEngineLogging"),
    TEKey("TevraHeartbeatLogging"),
    TEKey("TevraIDLogging"),
    TEKey("TevraPersistenceLogging"),
    TEKey("TevraRequestSigningLogging"),
    TEKey("TevraResourceCacheLogging"),
    TEKey("TevraPowerLogging"),
};
static_assert(std::size(kCategoryNames) == static_cast<size_t>(TELogCategory::Power) + 1);

/// A host callback and its context, which only ever change together.
class Listener {
 public:
  void set(TELoggingCallback callback, void* context) {
    const std::lock_guard lock(mutex_);
    callback_ = callback;
    context_ = context;
  }

  bool isInstalled() const { return callback_.load(std::memory_order_relaxed) != nullptr; }

  /// False when there is no callback to tell.
  bool tell(const TELogDeferral::Message& message) {
    std::unique_lock lock(mutex_);
    const TELoggingCallback callback = callback_;
    void* const context = context_;
    lock.unlock();

    if (callback) callback(context, kCategoryNames[static_cast<size_t>(message.category)], message.text);
    return callback != nullptr;
  }

 private:
  std::mutex mutex_;
  std::atomic<TELoggingCallback> callback_ = nullptr;
  void* context_ = nullptr;
};
static_assert(std::is_trivially_destructible_v<Listener>, "Queues go on logging while the process exits.");

constinit Listener logListener;
constinit Listener assertListener;
constinit thread_local std::vector<TELogDeferral::Message>* deferredMessages = nullptr;

void deliver(TELogDeferral::Message message) {
  if (deferredMessages) {
    deferredMessages->push_back(std::move(message));
  } else if (!message.isAssertion || !assertListener.tell(message)) {
    logListener.tell(message);
  }
}

}  // namespace

void TESetLoggingCallback(TELoggingCallback callback, void* context) {
  logListener.set(callback, context);
}

void TESetAssertCallback(TELoggingCallback callback, void* context) {
  assertListener.set(callback, context);
}

bool TEIsLogging() {
  return logListener.isInstalled();
}

bool TEIsReportingAssertions() {
  return assertListener.isInstalled() || logListener.isInstalled();
}

void TELogMessage(TELogCategory category, PLStringRef message) {
  deliver({.category = category, .isAssertion = false, .text = message});
}

void TELogAssertionFailure(PLStringRef message) {
  deliver({.category = TELogCategory::Internal, .isAssertion = true, .text = message});
}

void TEPowerLogRecord(PLStringRef eventName, const TEDictionary& details) {
  const TEMutableDictionary record = TEPLDictionaryCreateMutable({{PLSTR("event"), eventName}});
  record.merge(details);
  TELog(TELogCategory::Power, "%@: %@", eventName, record);
}

TELogDeferral::TELogDeferral() {
  if (!deferredMessages) deferredMessages = &messages_;
}

TELogDeferral::~TELogDeferral() {
  if (deferredMessages != &messages_) return;
  deferredMessages = nullptr;
  for (Message& message : messages_) deliver(std::move(message));
}
