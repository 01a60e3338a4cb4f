#pragma once

#include <TevraPlatform/PLRunLoop.h>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include "platform/network/Exchange.h"
#include "platform/network/TransferPool.h"

/// Moves the exchanges along, turn by turn, and sleeps in between. Client code is called with no lock held.
struct PLRunLoop {
 public:
  void run();
  void stop();
  void schedule(PLURLConnectionRef connection);

  /// Makes the loop take another turn, in which it notices cancelled and overdue exchanges.
  void wake();

 private:
  void wakeLocked();
  void sleep(std::unique_lock<std::mutex>& lock, bool watchesSockets);

  /// Answers whether there are sockets to watch.
  bool takeTurn();
  void dropEnded();
  void setAlarm(varro_time_t now);

  std::mutex mutex_;
  std::condition_variable woken_;
  std::list<pl::Exchange> scheduled_;
  std::unique_ptr<pl::Activity> dueTurn_;  ///< Set when the loop has been woken, until that turn begins.
  bool isRunning_ = false;
  bool shouldStop_ = false;
  bool isWatchingSockets_ = false;

  // These belong to the thread that runs the loop.
  pl::TransferPool pool_;
  std::list<pl::Exchange> exchanges_;
  varro_time_t alarm_ = pl::kNever;
};
