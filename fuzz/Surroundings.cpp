/*
 * Answers the library's server and store requests from a script instead of a network. followScript
 * sets the script for both parties; after that, takeAnswer looks up each request under "server" or
 * "store" and its name. A server request comes in through the wrapped PLURLConnectionCreate and is
 * answered later from a posted call, while askStore reports its answer before it returns.
 */
#include "fuzz/Surroundings.h"

#include "foundation/TEJSON.h"
#include "foundation/TEPropertyList.h"
#include "fuzz/Scheduler.h"
#include "platform/network/HTTPMessage.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "services/network/TEFraming.h"

namespace fuzz {
namespace {

constexpr PLIndex kStatusOK = 200;

TEDictionary currentScript;

// An answer is removed only while another follows it, so the last one repeats: with A and B
// listed, the first request gets A and any later one gets B.
TEValue takeAnswer(PLStringRef party, PLStringRef name) {
  const TEMutableArray answers = currentScript.dictionary(party).mutableArray(name);
  TEValue answer = answers.at(0);
  if (answers.size() > 1) answers.removeAt(0);
  return answer;
}

TEData serverBody(TEProtocolRequestType type, PLTypeRef answer) {
  // Data goes out as it stands, without encoding or frame, so a script can also send bytes that
  // are no valid message.
  if (const auto bytes = TECast<PLDataRef>(answer)) return bytes;
  const auto message = TEProtocolEncode(type, TEMessageRole::Response, TECast<PLDictionaryRef>(answer));
  return TEPLDataCreate(TEEncodeFrame({static_cast<uint32_t>(type), message.value_or("")}));
}

TEData storeBody(const TEDictionary& answer) {
  if (const PLTypeRef value = answer.value(PLSTR("plist"))) return TEPLPropertyListCreateData(value);
  const TEString json = TEJSONCreateString(answer.value(PLSTR("json")));
  const auto text = TEPLStringToStdString(json ? json.get() : answer.string(PLSTR("text")));
  return text ? TEPLDataCreate(*text) : TEData(answer.data(PLSTR("text")));
}

void askServer(PLURLRef url, const PLURLConnectionClient& client) {
  // The context must live until the posted call has made its last callback, which is why the
  // release comes after didFinish.
  client.retain(client.context);
  post([type = TEProtocolRequestTypeForURL(url), client] {
    const TEValue answer = takeAnswer(PLSTR("server"), TEProtocolGetNameForRequestType(type));
    // A number as the answer is the status code; any other kind of answer means 200.
    const pl::Message head{.statusCode = TEPLNumberGetIndex(answer).value_or(kStatusOK)};
    client.didReceiveResponse(pl::adopt(pl::create<PLHTTPMessage>(head)).get(), client.context);
    client.didReceiveData(serverBody(type, answer), client.context);
    client.didFinish(client.context);
    client.release(client.context);
  });
}

}  // namespace

void followScript(const TEDictionary& script) {
  currentScript = script;
}

void askStore(void*, int32_t token, PLStringRef bagKey, PLDataRef, PLDictionaryRef) {
  const TEDictionary answer = TEDictionary::from(takeAnswer(PLSTR("store"), bagKey));
  TEAdServerDorranRequestCompleted(token, storeBody(answer), answer.dictionary(PLSTR("headers")),
                                   answer.string(PLSTR("error")));
}

}  // namespace fuzz

extern "C" decltype(PLURLConnectionCreate) __real_PLURLConnectionCreate;

/// Gives the library a connection that is cancelled, and so never starts, and answers in its place.
extern "C" PLURLConnectionRef __wrap_PLURLConnectionCreate(PLHTTPMessageRef request, double timeout,
                                                           const PLURLConnectionClient* client) {
  const PLURLConnectionRef connection = __real_PLURLConnectionCreate(request, timeout, client);
  PLURLConnectionCancel(connection);
  if (connection) fuzz::askServer(request->content.url.get(), *client);
  return connection;
}
