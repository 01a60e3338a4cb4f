#pragma once

#include <TevraCore/TEProtocol.h>

#include <iosfwd>
#include <string>

#include "foundation/TEDictionary.h"
#include "tools/test_server/HTTPServer.h"

namespace test {

enum class Signature { Missing, Valid, Invalid };

/// A request of the ad protocol as the server received it. Its `target` is the server URL's path and the type's suffix.
struct Request : HTTPRequest {
  TEProtocolRequestType type = kTERequestType_None;
  TEDictionary message;
  Signature signature = Signature::Missing;
  PLAbsoluteTime time = 0;
};

/// Such as "AdBatch".
std::string shortName(TEProtocolRequestType type);

/// The type, the sender and the signature on one line, and the gist of the message on another.
std::ostream& operator<<(std::ostream& out, const Request& request);

}  // namespace test
