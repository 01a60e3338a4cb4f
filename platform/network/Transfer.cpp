#include "platform/network/Transfer.h"

#include <TevraPlatform/PLURL.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

#include "platform/network/NetworkError.h"
#include "platform/network/RequestRules.h"
#include "platform/signing/CryptoUse.h"

namespace pl {
namespace {

constexpr long kMaxRedirects = 10;
constexpr size_t kMaxHeaderLines = 1000;

// Left to itself, libcurl would go on with a GET, whose success would pass for the delivery of the body.
// Only a 303 says that the body has been dealt with.
constexpr long kRedirectsThatKeepPOST = CURL_REDIR_POST_301 | CURL_REDIR_POST_302;

constexpr long kFirstFinalStatus = 200;

bool isRedirection(long statusCode) {
  return statusCode / 100 == 3;
}

PLNetworkError classify(CURLcode result, long statusCode) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return kPLNetworkErrorCannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_PEER_FAILED_VERIFICATION:
      return kPLNetworkErrorInsecure;
    case CURLE_OPERATION_TIMEDOUT:
      return kPLNetworkErrorTimedOut;
    case CURLE_TOO_MANY_REDIRECTS:
      return kPLNetworkErrorBadRedirect;
    case CURLE_URL_MALFORMAT:
      return isRedirection(statusCode) ? kPLNetworkErrorBadRedirect : kPLNetworkErrorBadRequest;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return isRedirection(statusCode) ? kPLNetworkErrorBadRedirect : kPLNetworkErrorTransferFailed;
    default:
      return kPLNetworkErrorTransferFailed;
  }
}

std::string fieldLine(const HeaderField& field) {
  const std::string name(text(field.name.get()));
  const std::string value(text(field.value.get()));
  // libcurl takes "Name:" as an order to leave the field out, and "Name;" as a field that is empty.
  return value.find_first_not_of(" \t\v\f") == std::string::npos ? name + ";" : name + ": " + value;
}

// A process that the host launches must not inherit our sockets.
curl_socket_t openSocket(void* /*context*/, curlsocktype /*purpose*/, curl_sockaddr* address) {
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

template <bool (Transfer::*receive)(std::string_view)>
size_t forwardBytes(char* bytes, size_t size, size_t count, void* transfer) {
  const std::string_view piece(bytes, size * count);
  const bool isTaken = unlessOutOfMemory([&] { return (static_cast<Transfer*>(transfer)->*receive)(piece); });
  return isTaken ? piece.size() : CURL_WRITEFUNC_ERROR;
}

}  // namespace

Transfer::Transfer(CURLM* multi, const Message& request) : multi_(multi), error_(checkRequest(request)) {
  isOver_ = static_cast<bool>(error_);
  const CryptoUse use;
  if (isOver_ || !use) return;

  if (multi_) handle_ = curl_easy_init();
  const bool isAdded = handle_ && set(CURLOPT_URL, PLStringGetCString(PLURLGetString(request.url.get()), nullptr)) &&
                       configureTransport() && configureTrust() && configureCallbacks() && configureMethod(request) &&
                       configureFields(request) && curl_multi_add_handle(multi_, handle_) == CURLM_OK;
  if (!isAdded) didComplete(CURLE_FAILED_INIT);
}

Transfer::~Transfer() {
  const CryptoUse use;
  if (!use || !handle_) return;
  curl_multi_remove_handle(multi_, handle_);
  curl_easy_cleanup(handle_);
}

void Transfer::complete(CURL* handle, CURLcode result) {
  void* transfer = nullptr;
  curl_easy_getinfo(handle, CURLINFO_PRIVATE, &transfer);
  static_cast<Transfer*>(transfer)->didComplete(result);
}

Ref<PLDataRef> Transfer::takeData() {
  if (data_.empty()) return {};
  auto data = makeData(data_);
  data_.clear();
  if (!data) didComplete(CURLE_OUT_OF_MEMORY);
  return data;
}

bool Transfer::configureTransport() {
  // Without NOSIGNAL libcurl changes the handler of SIGPIPE; its own writes never raise one. Without QUICK_EXIT,
  // ending a transfer during a name look-up would hold up the run loop until the look-up is over.
  return set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_QUICK_EXIT, 1L) && set(CURLOPT_OPENSOCKETFUNCTION, openSocket) &&
         set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) && set(CURLOPT_PROTOCOLS_STR, "http,https") &&
         set(CURLOPT_FOLLOWLOCATION, 1L) && set(CURLOPT_MAXREDIRS, kMaxRedirects) &&
         set(CURLOPT_POSTREDIR, kRedirectsThatKeepPOST) && set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

bool Transfer::configureTrust() {
  const char* roots = secure_getenv("SSL_CERT_FILE");
  return !roots || !*roots || (set(CURLOPT_CAINFO, roots) && set(CURLOPT_CAPATH, nullptr));
}

bool Transfer::configureCallbacks() {
  const curl_prereq_callback willSend = [](void* transfer, char*, char*, int, int) {
    return static_cast<Transfer*>(transfer)->willSendRequest() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  };
  return set(CURLOPT_PRIVATE, this) && set(CURLOPT_ERRORBUFFER, errorText_.data()) &&
         set(CURLOPT_PREREQFUNCTION, willSend) && set(CURLOPT_PREREQDATA, this) &&
         set(CURLOPT_HEADERFUNCTION, forwardBytes<&Transfer::didReceiveHeaderLine>) && set(CURLOPT_HEADERDATA, this) &&
         set(CURLOPT_WRITEFUNCTION, forwardBytes<&Transfer::didReceiveBody>) && set(CURLOPT_WRITEDATA, this);
}

bool Transfer::configureMethod(const Message& request) {
  const std::string method(text(request.method.get()));
  if (method == "HEAD") return set(CURLOPT_NOBODY, 1L);

  const bool hasBody = request.body || method == "POST";
  const std::string_view body = request.body ? bytes(request.body.get()) : "";
  if (hasBody && !(set(CURLOPT_POSTFIELDS, body.data()) && set(CURLOPT_POSTFIELDSIZE, std::ssize(body)))) return false;

  // A method that is given by name would survive a redirect that ought to turn it into GET.
  return method == (hasBody ? "POST" : "GET") || set(CURLOPT_CUSTOMREQUEST, method.c_str());
}

bool Transfer::configureFields(const Message& request) {
  const auto add = [this](const std::string& line) {
    curl_slist* head = curl_slist_append(fieldLines_.get(), line.c_str());
    if (!fieldLines_) fieldLines_.reset(head);
    return head != nullptr;
  };
  // Left to itself, libcurl would call each body a form, and wait for permission to send a large one.
  return std::ranges::all_of(request.fields, add, fieldLine) && add("Content-Type:") && add("Expect:") &&
         set(CURLOPT_HTTPHEADER, fieldLines_.get());
}

bool Transfer::willSendRequest() {
  statusCode_ = 0;
  constexpr std::string_view kSecureScheme = "https:";
  const char* url = "";
  curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url);
  const bool usesTLS = curl_strnequal(url, kSecureScheme.data(), kSecureScheme.size()) != 0;
  if (hasUsedTLS_ && !usesTLS) return refuse(kPLNetworkErrorBadRedirect, "A redirect leads from https to http.");
  hasUsedTLS_ = usesTLS;
  return true;
}

bool Transfer::didReceiveHeaderLine(std::string_view line) {
  if (++headerLineCount_ > kMaxHeaderLines) {
    return refuse(kPLNetworkErrorTooLarge, "The response has too many header fields.");
  }
  if (line != "\r\n" && line != "\n") return true;

  // A redirection shows itself to be final only when libcurl passes on its body, or ends with it.
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &statusCode_);
  if (statusCode_ >= kFirstFinalStatus && !isRedirection(statusCode_)) keepResponse();
  return true;
}

bool Transfer::didReceiveBody(std::string_view piece) {
  bodySize_ += piece.size();
  if (bodySize_ > kMaxBodySize) return refuse(kPLNetworkErrorTooLarge, "The response's body is too large.");
  keepResponse();
  data_ += piece;
  return true;
}

void Transfer::didComplete(CURLcode result) {
  isOver_ = true;
  if (error_) return;
  if (result != CURLE_OK) {
    refuse(classify(result, statusCode_), errorText_.front() ? errorText_.data() : curl_easy_strerror(result));
  } else if (statusCode_ < kFirstFinalStatus) {
    // libcurl would let this pass for a response without a body.
    refuse(kPLNetworkErrorTransferFailed, "The connection was closed before the end of the response's header.");
  } else {
    keepResponse();
  }
}

void Transfer::keepResponse() {
  if (std::exchange(hasResponse_, true)) return;

  constexpr int kLatestRequest = -1;
  Message response{.statusCode = statusCode_};
  for (curl_header* field = nullptr; (field = curl_easy_nextheader(handle_, CURLH_HEADER, kLatestRequest, field));) {
    // The formatter replaces bytes that are not UTF-8.
    Ref<PLStringRef>& value = response.field(adopt(PLStringCreateWithFormat("%s", field->name)).get());
    value = adopt(value ? PLStringCreateWithFormat("%@, %s", value.get(), field->value)
                        : PLStringCreateWithFormat("%s", field->value));
  }
  response_ = adopt(new PLHTTPMessage(std::move(response)));
}

bool Transfer::refuse(PLNetworkError code, std::string_view description) {
  error_ = makeNetworkError(code, description);
  return false;
}

}  // namespace pl
