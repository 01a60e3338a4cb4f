#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/Measurement.h"
#include "tools/test_server/HTTPServer.h"

namespace bench {

/// The least that libcurl needs to post one request again and again, on connections that it keeps.
class BarePoster {
 public:
  /// `request` is one that the server at `serverURL` has received.
  BarePoster(const std::string& serverURL, const test::HTTPRequest& request, int inFlight) : handles_(inFlight) {
    for (const auto& [name, value] : request.headers) {
      headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
    }
    // Otherwise libcurl would call the body a form, which the server then takes the time to parse.
    headers_ = curl_slist_append(headers_, "Content-Type:");
    for (CURL*& handle : handles_) {
      handle = curl_easy_init();
      curl_easy_setopt(handle, CURLOPT_URL, (serverURL + request.target).c_str());
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers_);
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
      curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.data());
      curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    }
  }

  BarePoster(const BarePoster&) = delete;
  BarePoster& operator=(const BarePoster&) = delete;

  ~BarePoster() {
    for (CURL* handle : handles_) curl_easy_cleanup(handle);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }

  /// Returns when all have been answered.
  void post(int64_t count) {
    int64_t unsent = count;
    const auto sendNext = [&](CURL* handle) {
      if (unsent-- > 0) curl_multi_add_handle(multi_, handle);
    };
    for (CURL* handle : handles_) sendNext(handle);

    for (int64_t unanswered = count; unanswered > 0;) {
      int ignored = 0;
      curl_multi_poll(multi_, nullptr, 0, kLongestWaitInMilliseconds, nullptr);
      curl_multi_perform(multi_, &ignored);
      while (const CURLMsg* done = curl_multi_info_read(multi_, &ignored)) {
        require(done->data.result == CURLE_OK, curl_easy_strerror(done->data.result));
        CURL* const handle = done->easy_handle;
        curl_multi_remove_handle(multi_, handle);
        --unanswered;
        sendNext(handle);
      }
    }
  }

 private:
  static constexpr int kLongestWaitInMilliseconds = 1000;

  static size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

  CURLM* const multi_ = curl_multi_init();
  curl_slist* headers_ = nullptr;
  std::vector<CURL*> handles_;
};

}  // namespace bench
