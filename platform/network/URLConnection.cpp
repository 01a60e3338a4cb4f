#include "platform/network/URLConnection.h"

#include <TevraPlatform/PLURL.h>

#include "platform/network/RunLoop.h"
#include "platform/plinth/Support.h"

PLURLConnection::PLURLConnection(pl::Message request, double timeout, const PLURLConnectionClient& client)
    : Object(kType), request_(std::move(request)), timeout_(timeout), client_(client) {
  if (client_.retain) client_.retain(client_.context);
}

PLURLConnection::~PLURLConnection() {
  if (state_ == State::Created) releaseClient();
}

void PLURLConnection::describe(std::string& out) const {
  out.append("connection to ").append(pl::text(PLURLGetString(request_.url.get())));
}

void PLURLConnection::start() {
  State expected = State::Created;
  if (state_.compare_exchange_strong(expected, State::Running)) PLRunLoopGetMain()->schedule(this);
}

void PLURLConnection::cancel() {
  const State previous = state_.exchange(State::Over);
  if (previous == State::Created) releaseClient();
  if (previous == State::Running) PLRunLoopGetMain()->wake();
}

void PLURLConnection::deliverResponse(PLHTTPMessageRef response) const {
  if (isRunning() && client_.didReceiveResponse) client_.didReceiveResponse(response, client_.context);
}

void PLURLConnection::deliverData(PLDataRef data) const {
  if (isRunning() && client_.didReceiveData) client_.didReceiveData(data, client_.context);
}

void PLURLConnection::deliverEnd(PLErrorRef error) {
  if (state_.exchange(State::Over) != State::Running) return;
  if (error && client_.didFail) client_.didFail(error, client_.context);
  if (!error && client_.didFinish) client_.didFinish(client_.context);
}

void PLURLConnection::releaseClient() const {
  if (client_.release) client_.release(client_.context);
}

PLURLConnectionRef PLURLConnectionCreate(PLHTTPMessageRef request, double timeout,
                                         const PLURLConnectionClient* client) {
  if (!pl::as<PLHTTPMessage>(request) || !request->isRequest() || !client) return nullptr;
  return pl::create<PLURLConnection>(request->content, timeout, *client);
}

void PLURLConnectionStart(PLURLConnectionRef connection) {
  if (pl::as<PLURLConnection>(connection)) connection->start();
}

void PLURLConnectionCancel(PLURLConnectionRef connection) {
  if (pl::as<PLURLConnection>(connection)) connection->cancel();
}
