#include "fuzz/Surroundings.h"

#include "foundation/TEJSON.h"
#include "foundation/TEPropertyList.h"
#include "platform/network/HTTPMessage.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "services/network/TEFraming.h"

namespace fuzz {
namespace {

constexpr PLIndex kStatusOK = 200;

TEData serverBody(TEProtocolRequestType type, PLTypeRef answer) {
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

}  // namespace

Surroundings& Surroundings::shared() {
  static auto* const instance = new Surroundings;
  return *instance;
}

void Surroundings::follow(const TEDictionary& script) {
  script_ = script;
  answerCounts_.clear();
}

void Surroundings::takeServerRequest(PLURLRef url, const PLURLConnectionClient& client) {
  client.retain(client.context);
  post([this, type = TEProtocolRequestTypeForURL(url), client] {
    answerAsServer(type, client);
    client.release(client.context);
  });
}

void Surroundings::takeStoreRequest(int32_t token, PLStringRef bagKey) {
  post([this, token, bagKey = TEString(bagKey)] { answerAsStore(token, bagKey); });
}

void Surroundings::post(std::function<void()> answer) {
  const std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(answer));
}

bool Surroundings::answerWaitingRequests() {
  std::unique_lock lock(mutex_);
  const auto answers = std::exchange(waiting_, {});
  lock.unlock();
  for (const auto& answer : answers) answer();
  return !answers.empty();
}

TEValue Surroundings::nextAnswer(PLStringRef party, PLStringRef name) {
  const PLIndex turn = answerCounts_[TEPLStringDescription(name)]++;
  const TEArray answers = script_.dictionary(party).array(name);
  return answers.at(std::min(turn, answers.size() - 1));
}

void Surroundings::answerAsServer(TEProtocolRequestType type, const PLURLConnectionClient& client) {
  const TEValue answer = nextAnswer(PLSTR("server"), TEProtocolGetNameForRequestType(type));
  const pl::Message head{.statusCode = TEPLNumberGetIndex(answer).value_or(kStatusOK)};
  client.didReceiveResponse(pl::adopt(pl::create<PLHTTPMessage>(head)).get(), client.context);
  client.didReceiveData(serverBody(type, answer), client.context);
  client.didFinish(client.context);
}

void Surroundings::answerAsStore(int32_t token, PLStringRef bagKey) {
  const TEDictionary answer = TEDictionary::from(nextAnswer(PLSTR("store"), bagKey));
  TEAdServerDorranRequestCompleted(token, storeBody(answer), answer.dictionary(PLSTR("headers")),
                                   answer.string(PLSTR("error")));
}

}  // namespace fuzz

// The linker sends the library's calls of PLURLConnectionCreate here. A connection that is cancelled never starts.
extern "C" decltype(PLURLConnectionCreate) __real_PLURLConnectionCreate;

extern "C" PLURLConnectionRef __wrap_PLURLConnectionCreate(PLHTTPMessageRef request, double timeout,
                                                           const PLURLConnectionClient* client) {
  const PLURLConnectionRef connection = __real_PLURLConnectionCreate(request, timeout, client);
  PLURLConnectionCancel(connection);
  if (connection) fuzz::Surroundings::shared().takeServerRequest(request->content.url.get(), *client);
  return connection;
}
