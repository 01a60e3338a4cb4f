/*
 * Drives one network connection and writes down what its client is told. The callbacks find the
 * Fetch through the client's context; the release callback fulfils a promise, and outcome() and
 * the destructor wait for that. Starting is left to the caller, so that onResponse can be set
 * first.
 */
#include "tests/support/Fetch.h"

#include <TevraPlatform/Plinth.h>
#include <gtest/gtest.h>

#include "platform/plinth/Support.h"

namespace test {
namespace {

pl::Ref<PLHTTPMessageRef> makeMessage(const FetchRequest& request) {
  const auto url = pl::adopt(PLURLCreateWithString(pl::makeString(request.url).get()));
  auto message = pl::adopt(PLHTTPMessageCreateRequest(pl::makeString(request.method).get(), url.get()));
  if (request.body) PLHTTPMessageSetBody(message.get(), pl::makeData(*request.body).get());
  for (const auto& [name, value] : request.fields) {
    PLHTTPMessageSetHeaderFieldValue(message.get(), pl::makeString(name).get(), pl::makeString(value).get());
  }
  return message;
}

void addField(PLTypeRef name, PLTypeRef value, void* outcome) {
  static_cast<Outcome*>(outcome)->fields.emplace(pl::text(static_cast<PLStringRef>(name)),
                                                 pl::text(static_cast<PLStringRef>(value)));
}

}  // namespace

Fetch::Fetch(const FetchRequest& request) : keepsBody_(request.keepsBody) {
  PLURLConnectionClient client{.context = this};
  // The promise is moved out first because a waiting destructor may finish as soon as the value is
  // set, and the member would be gone while set_value() still runs.
  client.release = [](void* context) { std::promise(std::move(from(context).release_)).set_value(); };
  client.didReceiveResponse = [](PLHTTPMessageRef response, void* context) {
    Fetch& fetch = from(context);
    fetch.record('R');
    fetch.outcome_.status = PLHTTPMessageGetResponseStatusCode(response);
    PLDictionaryApplyFunction(pl::adopt(PLHTTPMessageCopyAllHeaderFields(response)).get(), addField, &fetch.outcome_);
    if (fetch.onResponse) fetch.onResponse();
  };
  client.didReceiveData = [](PLDataRef data, void* context) {
    Fetch& fetch = from(context);
    fetch.record('D');
    if (fetch.keepsBody_) fetch.outcome_.body += pl::bytes(data);
  };
  client.didFinish = [](void* context) { from(context).record('F'); };
  client.didFail = [](PLErrorRef error, void* context) {
    from(context).record('E');
    from(context).outcome_.errorCode = PLErrorGetCode(error);
    EXPECT_TRUE(PLEqual(PLErrorGetDomain(error), kPLNetworkErrorDomain));
    const PLTypeRef description = PLDictionaryGetValue(PLErrorGetUserInfo(error), kPLErrorDescriptionKey);
    EXPECT_NE(pl::text(static_cast<PLStringRef>(description)), "");
  };
  connection_ = pl::adopt(PLURLConnectionCreate(makeMessage(request).get(), request.timeout, &client));
}

Fetch::~Fetch() {
  // Giving up the reference must come before the wait, as a connection that was never started may
  // let go of its client only then.
  connection_ = {};
  released_.wait();
}

Fetch& Fetch::start() {
  PLURLConnectionStart(connection_.get());
  return *this;
}

const Outcome& Fetch::outcome() {
  // Waiting also makes the callbacks' writes visible to this thread, so outcome_ needs no lock.
  released_.wait();
  return outcome_;
}

void Fetch::record(char call) {
  // How data is split into pieces can vary, so R, D, D, D, F is kept as RDF.
  if (call != 'D' || !outcome_.calls.ends_with(call)) outcome_.calls += call;
  outcome_.thread = std::this_thread::get_id();
}

}  // namespace test
