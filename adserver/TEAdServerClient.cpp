/*
 * Keeps a record for each bundle identifier in a process-wide map and answers questions about it.
 * A lookup creates a missing record, so asking for the kind of an unknown client also adds one,
 * with the default kind and no token.
 */
#include "adserver/TEAdServerClient.h"

#include <map>

#include "adserver/TEAdServer.h"

TEAdServerClient* TEAdServerClient::clientForBundleID(PLStringRef bundleID) {
  // Map nodes do not move when others are added, so the pointers handed out stay valid.
  static auto* const clients = new std::map<std::string, TEAdServerClient>;
  const auto key = TEPLStringToStdString(bundleID);
  TEAssert(key, "Provided client bundle id '%@' is invalid.", bundleID);
  return key ? &(*clients)[*key] : nullptr;
}

TEValue TEAdServerClient::auditTokenForBundleID(PLStringRef bundleID) {
  const TEAdServerClient* client = clientForBundleID(bundleID);
  return client ? client->auditToken : nullptr;
}

TEAdServerClientKind TEAdServerClient::kindForBundleID(PLStringRef bundleID) {
  const TEAdServerClient* client = clientForBundleID(bundleID);
  return client ? client->kind : TEAdServerClientKind::Default;
}

void TEAdServerClient::registerClient(PLStringRef bundleID, TEAdServerClientKind kind) {
  // Uses the same conversion as clientForBundleID(), so the pointer dereferenced next cannot be
  // null.
  if (!TEAssert(TEPLStringToStdString(bundleID), "Unable to convert PLString %@ to std::string", bundleID)) return;
  clientForBundleID(bundleID)->kind = kind;
  TELog(TELogCategory::ServerRequest, "Registering client %@ (%s)", bundleID,
        kind == TEAdServerClientKind::Ruvo ? "Ruvo" : "Default");
}

TERef<TETagContext> TEAdServer_CopyTagContextForClient(PLStringRef bundleID) {
  return TEDispatchSyncFunction(TEAdServerQueue(), [&] {
    const TEAdServerClient* client = TEAdServerClient::clientForBundleID(bundleID);
    return client ? client->copyTagContext() : TEMake<TETagContext>();
  });
}
