#pragma once

#include <curl/curl.h>

namespace pl {

/// libcurl's multi handle, which moves all transfers along and keeps their sockets alive for later ones.
/// It is never destroyed. Only `interrupt` may be called from outside the run loop's thread.
class TransferPool {
 public:
  /// Made at first use. Null when libcurl cannot start; the next call tries again.
  CURLM* handle();

  /// Does all that can be done without waiting. False when transfers cannot move, because the process is exiting.
  bool advance();

  /// Sleeps until `advance` has something to do, or until interrupted.
  void wait();
  void interrupt();

 private:
  CURLM* handle_ = nullptr;
};

}  // namespace pl
