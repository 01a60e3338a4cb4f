/// Logging. The library writes nothing by itself, and formats nothing while no callback is installed.
/// The conventions on ownership, threads and NULL are in TEBase.h.
#ifndef TEVRA_CORE_TELOGGING_H
#define TEVRA_CORE_TELOGGING_H

#include <TevraCore/TEBase.h>

/// Receives one message. It is called on whichever thread has something to say, the library's own queues
/// among them, so it must be thread-safe and must not call a synchronous function.
///
/// The categories are "TevraInternalLogging", "TevraAdCacheLogging", "TevraServerRequestLogging",
/// "TevraServerEventLogging", "TevraPolicyEngineLogging", "TevraHeartbeatLogging", "TevraIDLogging",
/// "TevraPersistenceLogging", "TevraRequestSigningLogging", "TevraResourceCacheLogging" and "TevraPowerLogging".
typedef void (*TELoggingCallback)(void* context, PLStringRef category, PLStringRef message);

/// Installs the receiver of log lines; NULL turns logging off. It may be replaced at any time, but a line
/// that is already on its way still goes to the former callback, with the former context.
TE_EXPORT void TEAdServerSetLoggingCallback(TELoggingCallback callback, void* context);

/// Installs the receiver of failed checks, such as a misuse of this interface. Without one they go to the
/// logging callback. Their category is "TevraInternalLogging", and they never stop the process.
TE_EXPORT void TEAdServerSetAssertCallback(TELoggingCallback callback, void* context);

/// Logs one record under "TevraPowerLogging". After the name come pairs of platform objects, each value
/// before its key, ended by a NULL value. The record's "event" is the name, unless a pair replaces it.
TE_EXPORT void TEPowerLogWithObjectsAndKeys(PLStringRef eventName, ...);

#endif
