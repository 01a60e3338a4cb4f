/*
 * Sends a dictionary as one framed POST and decodes the frames that come back. The body is encoded
 * once, in the constructor, and each `start` cancels the request before it and makes a new one
 * from that body. Add header fields before `start`, which hands them over. A body that failed to
 * encode and an exchange that ended both arrive at `httpRequestFinished`, which calls the
 * completion.
 */
#include "services/network/TEProtocolRequester.h"

#include "foundation/TEErrors.h"
#include "foundation/TELog.h"
#include "protocol_dictionary/TEMessageBudget.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "services/network/TEFraming.h"

namespace {

constexpr char kSerializationFailure[] = "Unable to serialize message; skipping.";

TEData createBody(TEProtocolRequestType type, PLDictionaryRef request) {
  const std::optional<std::string> message = TEProtocolEncode(type, TEMessageRole::Request, request);
  if (!message) {
    TEAssert(false, kSerializationFailure);
    // The constructor cannot report this, so the null body stays until `start` turns it into an
    // error.
    return nullptr;
  }
  return TEPLDataCreate(TEEncodeFrame({static_cast<uint32_t>(type), *message}));
}

/// The library puts no token into a header, but a host that constructs a request may.
bool namesAToken(std::string headerName) {
  // Works on its own copy and folds only ASCII letters, so `X-Token` and `x-token` both match.
  for (char& c : headerName) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return headerName.find("token") != std::string::npos;
}

}  // namespace

TEProtocolRequester::TEProtocolRequester(TEWorkQueue& queue, PLURLRef url, const TEDictionary& headers,
                                         PLDictionaryRef request, TEProtocolRequestType type, Completion completion)
    : TEQueueOwningDispatchTarget(&queue),
      url_(url),
      type_(type),
      headers_(TEPLDictionaryCreateMutableCopy(headers)),
      body_(createBody(type, request)),
      completion_(std::move(completion)) {
  TEAssert(url, "Server URL must not be NULL");
  // Goes into the requester's own copy of the headers, not the caller's. It is the time of
  // construction, and a later `start` does not renew it.
  addHeaderField(keys::timestamp, TEFormat("%f", TEUnixTimeNow()));
}

void TEProtocolRequester::addHeaderField(PLStringRef key, PLStringRef value) {
  if (!key || !value) {
    TELog(TELogCategory::Internal, "Both key and value must be non-NULL when adding a header field. (key=%@, value=%@)",
          key, value);
    return;
  }
  headers_.set(key, value);
}

std::string TEProtocolRequester::copyHeadersDescription() const {
  std::string lines;
  for (const auto& [key, value] : TEPLDictionaryToMap(headers_)) {
    const auto name = TEPLStringToStdString(TECast<PLStringRef>(key));
    const auto text = TEPLStringToStdString(TECast<PLStringRef>(value));
    // A field whose name or value does not convert to text is left out of the description.
    if (!name || !text) continue;
    // A 12-byte value under `X-Token` is shown as `<12 bytes>`.
    lines +=
        "    " + *name + ": " + (namesAToken(*name) ? '<' + std::to_string(text->size()) + " bytes>" : *text) + '\n';
  }
  return lines;
}

void TEProtocolRequester::start(PLTypeRef auditToken, double timeout) {
  // Besides stopping an earlier exchange, this leaves `httpRequest_` null, on which the failure
  // path below relies.
  cancel();
  responses_ = {};
  if (!body_) {
    const TEError error =
        TEPLCreateError(TEErrorDomain, kTEErrorNoResponse, TEStdStringToPLString(kSerializationFailure));
    // Posted, so that the completion does not run inside `start`. The null request equals
    // `httpRequest_` and so passes the check in `httpRequestFinished`.
    TEDispatchAsyncMemberCall(this, &TEProtocolRequester::httpRequestFinished, nullptr, nullptr, error);
    return;
  }
  httpRequest_ = TEMake<TEHTTPRequestImplementation<TEProtocolRequester>>(url_, PLSTR("POST"), headers_, body_, this,
                                                                          &TEProtocolRequester::httpRequestFinished);
  httpRequest_->setAuditToken(auditToken);
  httpRequest_->start(timeout);
}

void TEProtocolRequester::cancel() {
  if (const auto request = std::exchange(httpRequest_, nullptr)) request->cancel();
}

TEMutableDictionary TEProtocolRequester::responseMessageAtIndex(size_t index) const {
  if (!TEAssert(index < responses_.size(), "Invalid response index %ld; %ld responses available.", index,
                responses_.size())) {
    return {};
  }
  return responses_[index];
}

void TEProtocolRequester::httpRequestFinished(TEHTTPRequest* request, PLDataRef responseData, PLErrorRef error) {
  // A completion that was posted before its request was cancelled or replaced can still arrive;
  // its pointer no longer matches, and it is dropped.
  if (request != httpRequest_) return;
  // After an error the responses stay as `start` left them, since the data is then no answer.
  if (!error) decodeResponses(TEPLDataBytes(responseData));
  completion_(*this, error);
}

void TEProtocolRequester::decodeResponses(std::string_view body) {
  // A server that has nothing to say need not send even a frame.
  const bool isEmpty = body.empty();
  for (TEMutableDictionary& response : responses_) {
    // Emptiness is judged once, before the loop, because `TESplitFrame` shortens `body`. If one
    // frame came where two are expected, the body is empty at the second turn, and that has to
    // count as a missing header and not as a server with nothing to say.
    const std::optional<TEFrame> frame = isEmpty ? TEFrame{} : TESplitFrame(body);
    if (!frame) {
      TELog(TELogCategory::Internal, "Bad protocol response header; is the server up-to-date?");
      // Responses decoded in earlier turns are kept; this one and those after it stay unset.
      return;
    }
    const TEMessageSchema* schema = TEFindMessageSchema(type_, TEMessageRole::Response);
    // The budget is checked on the raw bytes, before decoding builds a dictionary from them.
    if (!schema || !TEMessageIsWithinBudget(*schema, frame->message)) return;
    response = TEProtocolDecode(type_, TEMessageRole::Response, frame->message);
  }
}
