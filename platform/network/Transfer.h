#pragma once

#include <curl/curl.h>

#include <array>
#include <memory>
#include <string>

#include "platform/network/HTTPMessage.h"

namespace pl {

/// One request in libcurl's hands, with its redirects. What arrives is kept until it is taken, so that no client
/// code runs inside libcurl. For the run loop's thread only.
class Transfer {
 public:
  /// Joins `multi`, or is over at once with an error. `request` must outlive the transfer.
  Transfer(CURLM* multi, const Message& request);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  /// Tells the transfer that owns `handle` how it ended.
  static void complete(CURL* handle, CURLcode result);

  /// The final response, given once, and no later than the first data.
  Ref<PLHTTPMessageRef> takeResponse() { return std::move(response_); }

  /// What has arrived of the body since the last call; null when nothing has.
  Ref<PLDataRef> takeData();

  bool isOver() const { return isOver_; }
  PLErrorRef error() const { return error_.get(); }

 private:
  template <class Value>
  bool set(CURLoption option, Value value) {
    return curl_easy_setopt(handle_, option, value) == CURLE_OK;
  }

  bool configureTransport();
  bool configureTrust();
  bool configureCallbacks();
  bool configureMethod(const Message& request);
  bool configureFields(const Message& request);

  bool willSendRequest();
  bool didReceiveHeaderLine(std::string_view line);
  bool didReceiveBody(std::string_view piece);
  void didComplete(CURLcode result);

  void keepResponse();

  /// Records why the transfer has to end, and answers false for the callback to return.
  bool refuse(PLNetworkError code, std::string_view description);

  CURLM* const multi_;
  CURL* handle_ = nullptr;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> fieldLines_{nullptr, curl_slist_free_all};
  std::array<char, CURL_ERROR_SIZE> errorText_{};

  bool hasUsedTLS_ = false;
  bool hasResponse_ = false;
  bool isOver_ = false;
  long statusCode_ = 0;  ///< Of the latest complete header since a request was sent.
  size_t headerLineCount_ = 0;
  size_t bodySize_ = 0;

  Ref<PLHTTPMessageRef> response_;
  std::string data_;
  Ref<PLErrorRef> error_;
};

}  // namespace pl
