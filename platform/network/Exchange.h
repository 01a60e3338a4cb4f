#pragma once

#include <TevraPlatform/varro.h>

#include <limits>
#include <optional>

#include "platform/network/Transfer.h"
#include "platform/network/TransferPool.h"
#include "platform/network/URLConnection.h"
#include "platform/varro/Activity.h"

namespace pl {

constexpr varro_time_t kNever = std::numeric_limits<varro_time_t>::max();

/// A started connection as the run loop holds it. It is made on the thread that starts the connection, and from
/// then on belongs to the run loop's.
class Exchange {
 public:
  explicit Exchange(PLURLConnectionRef connection);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  varro_time_t deadline() const { return deadline_; }
  bool isOver() const { return !connection_->isRunning(); }

  /// Times the exchange out if it is due, or else begins its transfer if that is still to be done.
  void prepare(TransferPool& pool, varro_time_t now);

  /// Tells the client what its transfer has received, and how it ended.
  void deliver();

 private:
  const Activity activity_;
  const Ref<PLURLConnectionRef> connection_;
  const varro_time_t deadline_;
  std::optional<Transfer> transfer_;
};

}  // namespace pl
