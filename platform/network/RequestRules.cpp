/*
 * Decides whether a request may be sent: it checks the URL, the method, the header fields and the
 * size of the body, and answers with the first fault it finds. Transfer asks before it makes a
 * libcurl handle, so a refused request opens no connection.
 */
#include "platform/network/RequestRules.h"

#include <TevraPlatform/PLURL.h>

#include <algorithm>

#include "platform/network/NetworkError.h"

namespace pl {
namespace {

using namespace std::string_view_literals;

bool isHTTP(PLURLRef url) {
  const auto scheme = adopt(PLURLCopyScheme(url));
  const auto hasScheme = [&](PLStringRef wanted) { return PLStringCompare(scheme.get(), wanted, true) == 0; };
  return (hasScheme(PLSTR("http")) || hasScheme(PLSTR("https"))) && adopt(PLURLCopyHostName(url));
}

bool isTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         "!#$%&'*+-.^_`|~"sv.find(c) != std::string_view::npos;
}

bool isToken(PLStringRef string) {
  // all_of holds for an empty string, so that case needs its own test.
  return !text(string).empty() && std::ranges::all_of(text(string), isTokenCharacter);
}

bool isFieldValue(PLStringRef string) {
  // A line break would end the field early: "a\r\nB: c" would send a second field, B. The sv
  // suffix keeps the zero byte in the set.
  return PLStringGetCString(string, nullptr) && text(string).find_first_of("\r\n\0"sv) == std::string_view::npos;
}

Ref<PLErrorRef> badRequest(std::string_view description) {
  return makeNetworkError(kPLNetworkErrorBadRequest, description);
}

}  // namespace

Ref<PLErrorRef> checkRequest(const Message& request) {
  if (!isHTTP(request.url.get())) return badRequest("The URL is not an http or https URL with a host.");
  if (!isToken(request.method.get())) return badRequest("The request's method is not valid in HTTP.");
  for (const auto& [name, value] : request.fields) {
    if (!isToken(name.get())) return badRequest("The name of a header field is not valid in HTTP.");
    if (!isFieldValue(value.get())) {
      return badRequest("The value of the header field " + std::string(text(name.get())) + " is not valid in HTTP.");
    }
  }
  // A body of exactly 67,108,864 bytes still passes.
  if (bytes(request.body.get()).size() > kMaxBodySize) {
    return makeNetworkError(kPLNetworkErrorTooLarge, "The request's body is too large.");
  }
  return {};
}

}  // namespace pl
