#include "platform/signing/CryptoUse.h"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace pl {
namespace {

using namespace std::chrono_literals;

// A use never ends if a signal handler that interrupted it calls `exit`, or if its thread was lost in a fork.
constexpr auto kLongestWait = 2s;

std::atomic<int> uses = 0;
std::atomic<bool> isExiting = false;

void endAllUses() {
  isExiting = true;
  const auto limit = std::chrono::steady_clock::now() + kLongestWait;
  while (uses > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
}

// The flag keeps libcrypto from registering its exit handler, unless the host has already made it do so.
// Ours is registered later in that case, and so runs first.
bool prepare() {
  return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1 && std::atexit(endAllUses) == 0;
}

}  // namespace

CryptoUse::CryptoUse() {
  static const bool isPrepared = prepare();
  ++uses;
  isGranted_ = isPrepared && !isExiting;
  if (!isGranted_) --uses;
}

CryptoUse::~CryptoUse() {
  if (isGranted_) --uses;
}

}  // namespace pl
