#include "tools/test_server/AdServer.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "protocol_dictionary/TEMessageKeys.h"
#include "protocol_dictionary/TEMessageSchema.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "tools/test_server/Frame.h"
#include "tools/test_server/Notation.h"

namespace test {
namespace {

constexpr const char* kSignatureHeader = "X-Vossel-ActionSignature";
constexpr int kBadRequest = 400;
constexpr int kInternalServerError = 500;
constexpr std::chrono::minutes kPatience(1);

std::string signatureBytes(const HTTPRequest& request) {
  const TEString text = TEStdStringToPLString(request.header(kSignatureHeader).value_or(""));
  return std::string(TEPLDataBytes(TEBase64Decode(text)));
}

std::string describe(const auto& request) {
  return (std::ostringstream() << request).str();
}

}  // namespace

AdServer::AdServer(Options options)
    : port_(options.port),
      url_("http://127.0.0.1:" + std::to_string(port_.number())),
      print_(std::move(options.print)),
      catalogue_(options.catalogue, url_),
      signing_(options.signingKey),
      gate_(std::move(options.holdHook)) {
  acceptConnections();
}

AdServer::~AdServer() {
  refuseConnections();
}

void AdServer::answer(TEProtocolRequestType type, Answer answer) {
  this->answer(type, constant(type, std::move(answer)));
}

void AdServer::answer(TEProtocolRequestType type, Responder responder) {
  const std::lock_guard lock(mutex_);
  standingAnswers_[type] = std::move(responder);
}

void AdServer::answerOnce(TEProtocolRequestType type, Answer answer) {
  answerOnce(type, constant(type, std::move(answer)));
}

void AdServer::answerOnce(TEProtocolRequestType type, Responder responder) {
  const std::lock_guard lock(mutex_);
  singleAnswers_[type].push_back(std::move(responder));
}

TEMutableDictionary AdServer::usualResponse(const Request& request) {
  TEMutableDictionary response = catalogue_.respond(request.type, request.message);
  if (request.type == kTERequestType_SorvanSignVekSetupCertificate) {
    response.set(keys::certificate, TEPLDataCreate(signing_.certificate()));
  } else if (request.type == kTERequestType_SorvanSignVekSetup) {
    const std::optional<std::string> buffer = signing_.answer(TEPLDataBytes(request.message.data(keys::buffer)));
    if (buffer) response.set(keys::buffer, TEPLDataCreate(*buffer));
  }
  return response;
}

void AdServer::refuseConnections() {
  if (!http_) return;
  http_->hangUp();
  gate_.dismissAbandoned();
  http_.reset();
}

void AdServer::acceptConnections() {
  if (!http_) http_.emplace(port_, std::bind_front(&AdServer::handle, this));
}

std::vector<Request> AdServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<Request> AdServer::requests(TEProtocolRequestType type) const {
  std::vector<Request> found = requests();
  std::erase_if(found, [&](const Request& request) { return request.type != type; });
  return found;
}

std::vector<TEDictionary> AdServer::messages(TEProtocolRequestType type) const {
  std::vector<TEDictionary> found;
  std::ranges::transform(requests(type), std::back_inserter(found), &Request::message);
  return found;
}

std::vector<HTTPRequest> AdServer::fetches() const {
  const std::lock_guard lock(mutex_);
  return fetches_;
}

std::vector<std::string> AdServer::faults() const {
  const std::lock_guard lock(mutex_);
  return faults_;
}

size_t AdServer::count(TEProtocolRequestType type) const {
  const std::lock_guard lock(mutex_);
  return countOf(type);
}

size_t AdServer::fetchCount() const {
  const std::lock_guard lock(mutex_);
  return fetchCount_;
}

void AdServer::waitFor(TEProtocolRequestType type, size_t count) const {
  std::unique_lock lock(mutex_);
  for (size_t seen = countOf(type); seen < count; seen = countOf(type)) {
    if (!arrived_.wait_for(lock, kPatience, [&] { return countOf(type) != seen; })) {
      throw std::runtime_error("Only " + std::to_string(seen) + " of " + std::to_string(count) + " " + shortName(type) +
                               " requests arrived");
    }
  }
}

void AdServer::forgetRequests() {
  const std::lock_guard lock(mutex_);
  counts_.clear();
  fetchCount_ = 0;
  requests_.clear();
  fetches_.clear();
}

void AdServer::stopRecording() {
  const std::lock_guard lock(mutex_);
  isRecording_ = false;
}

std::optional<HTTPResponse> AdServer::handle(HTTPRequest http, const HTTPPeer& peer) {
  if (http.method != "POST") {
    recordFetch(std::move(http));
    return HTTPResponse();
  }

  Request request{std::move(http)};
  if (const char* problem = decode(request)) return recordFault(kBadRequest, "POST " + request.target + ": " + problem);
  if (!gate_.enter(request.type, peer, [&] { record(request); })) return std::nullopt;

  std::optional<HTTPResponse> response;
  try {
    response = respond(request);
  } catch (const std::exception& failure) {
    response = recordFault(kInternalServerError, "Cannot answer " + shortName(request.type) + ": " + failure.what());
  }
  gate_.leave();
  return response;
}

const char* AdServer::decode(Request& request) const {
  const std::optional<Frame> frame = Frame::parse(request.body);
  if (!frame) return "the body is not one frame";

  request.type = static_cast<TEProtocolRequestType>(frame->type);
  const TERequestTypeSchema* schema = TEFindRequestTypeSchema(request.type);
  if (!schema || !request.target.ends_with(TEPLStringDescription(schema->urlSuffix))) {
    return "the frame's type is not the URL's";
  }

  request.message = TEProtocolDecode(request.type, TEMessageRole::Request, frame->message);
  if (!request.message) return "the message is malformed";

  if (request.header(kSignatureHeader)) {
    const bool isValid = signing_.verifyRequest(signatureBytes(request), request.body);
    request.signature = isValid ? Signature::Valid : Signature::Invalid;
  }
  request.time = PLAbsoluteTimeGetCurrent();
  return nullptr;
}

Responder AdServer::constant(TEProtocolRequestType type, Answer answer) const {
  resolveResponse(type, answer.message, url_);  // So that a mistake is found now, by the test that made it.
  return [answer = std::move(answer)](const Request&) { return answer; };
}

Responder AdServer::takeResponder(TEProtocolRequestType type) {
  const std::lock_guard lock(mutex_);
  std::deque<Responder>& singles = singleAnswers_[type];
  if (singles.empty()) return standingAnswers_[type];
  Responder first = std::move(singles.front());
  singles.pop_front();
  return first;
}

std::optional<HTTPResponse> AdServer::respond(const Request& request) {
  const Responder responder = takeResponder(request.type);
  const Answer answer = responder ? responder(request) : Answer();
  if (answer.dropsConnection) return std::nullopt;

  HTTPResponse response{.status = answer.status, .body = answer.body ? *answer.body : encode(request, answer)};
  if (const auto signature = sign(request, response.body, answer.signature)) {
    response.headers.emplace_back(kSignatureHeader, *signature);
  }
  return response;
}

std::string AdServer::encode(const Request& request, const Answer& answer) {
  const TEDictionary response =
      answer.message ? resolveResponse(request.type, answer.message, url_) : usualResponse(request);
  const std::string message = TEProtocolEncode(request.type, TEMessageRole::Response, response).value();
  return Frame{.type = static_cast<uint32_t>(request.type), .message = message}.bytes();
}

std::optional<std::string> AdServer::sign(const Request& request, const std::string& body, Signature kind) const {
  if (request.signature != Signature::Valid || kind == Signature::Missing) return std::nullopt;
  std::string signature = signing_.signResponse(signatureBytes(request), body).value();
  if (kind == Signature::Invalid) signature.back() ^= 1;
  return TEPLStringDescription(TEBase64Encode(TEPLDataCreate(signature)));
}

size_t AdServer::countOf(TEProtocolRequestType type) const {
  const auto found = counts_.find(type);
  return found == counts_.end() ? 0 : found->second;
}

void AdServer::record(const Request& request) {
  const std::lock_guard lock(mutex_);
  if (print_) print_(describe(request));
  if (isRecording_) requests_.push_back(request);
  ++counts_[request.type];
  arrived_.notify_all();
}

void AdServer::recordFetch(HTTPRequest fetch) {
  const std::lock_guard lock(mutex_);
  if (print_) print_(describe(fetch));
  if (isRecording_) fetches_.push_back(std::move(fetch));
  ++fetchCount_;
}

HTTPResponse AdServer::recordFault(int status, const std::string& fault) {
  const std::lock_guard lock(mutex_);
  if (print_) print_(fault);
  if (isRecording_) faults_.push_back(fault);
  return {.status = status};
}

}  // namespace test
