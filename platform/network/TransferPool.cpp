#include "platform/network/TransferPool.h"

#include <limits>

#include "platform/network/Transfer.h"
#include "platform/signing/CryptoUse.h"

namespace pl {
namespace {

// A transfer beyond the first limit waits for one of the host's sockets.
constexpr long kMaxSocketsToOneHost = 48;
constexpr long kMaxSocketsKeptAlive = 64;

CURLM* createHandle() {
  const CryptoUse use;
  if (!use) return nullptr;

  // Never balanced by a clean-up: the host may be using libcurl too.
  static const bool isInitialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  CURLM* handle = isInitialized ? curl_multi_init() : nullptr;
  if (!handle) return nullptr;

  // A handle that was made while descriptors were short could never be interrupted.
  if (curl_multi_wakeup(handle) != CURLM_OK) {
    curl_multi_cleanup(handle);
    return nullptr;
  }
  curl_multi_setopt(handle, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxSocketsToOneHost);
  curl_multi_setopt(handle, CURLMOPT_MAXCONNECTS, kMaxSocketsKeptAlive);
  return handle;
}

}  // namespace

CURLM* TransferPool::handle() {
  if (!handle_) handle_ = createHandle();
  return handle_;
}

bool TransferPool::advance() {
  if (!handle_) return false;
  const CryptoUse use;
  if (!use) return false;

  int remaining = 0;
  curl_multi_perform(handle_, &remaining);
  while (const CURLMsg* message = curl_multi_info_read(handle_, &remaining)) {
    if (message->msg == CURLMSG_DONE) Transfer::complete(message->easy_handle, message->data.result);
  }
  return true;
}

// Waiting and interrupting touch only descriptors, so `exit` need not wait for them.
void TransferPool::wait() {
  curl_multi_poll(handle_, nullptr, 0, std::numeric_limits<int>::max(), nullptr);
}

void TransferPool::interrupt() {
  curl_multi_wakeup(handle_);
}

}  // namespace pl
