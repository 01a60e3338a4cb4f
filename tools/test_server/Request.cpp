#include "tools/test_server/Request.h"

#include <ostream>
#include <sstream>

#include "protocol_dictionary/TEProtocolRegistry.h"

namespace test {
namespace {

const char* describe(Signature signature) {
  if (signature == Signature::Missing) return "unsigned";
  return signature == Signature::Valid ? "signed" : "BADLY SIGNED";
}

std::string onOneLine(const std::string& text) {
  std::istringstream words(text);
  std::string line;
  for (std::string word; words >> word;) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace

std::string shortName(TEProtocolRequestType type) {
  constexpr std::string_view kPrefix = "TE";
  constexpr std::string_view kSuffix = "Request";
  const std::string name = TEPLStringDescription(TEProtocolGetNameForRequestType(type));
  return name.substr(kPrefix.size(), name.rfind(kSuffix) - kPrefix.size());
}

std::ostream& operator<<(std::ostream& out, const Request& request) {
  const TEString message = TEProtocolCopyLogDescription(request.type, TEMessageRole::Request, request.message, true);
  return out << shortName(request.type) << " from " << request.header("bundleID").value_or("an unnamed client") << ", "
             << describe(request.signature) << "\n    " << onOneLine(TEPLStringDescription(message));
}

}  // namespace test
