/*
 * Carries one started connection through the run loop's turns: prepare either times it out or
 * begins its transfer, and deliver passes on the response, the data and the end, in that order.
 */
#include "platform/network/Exchange.h"

#include <cmath>

#include "platform/network/NetworkError.h"

namespace pl {
namespace {

varro_time_t deadlineAfter(double seconds) {
  constexpr double kNanosecondsPerSecond = 1e9;
  const double nanoseconds = std::ceil(seconds * kNanosecondsPerSecond);
  // Zero, a negative number and NaN fail this test and mean no limit, while 0.0000000001 seconds
  // has been rounded up to 1 nanosecond.
  const bool isLimit = nanoseconds > 0 && nanoseconds < static_cast<double>(kNever);
  return isLimit ? varro_time(static_cast<int64_t>(nanoseconds)) : kNever;
}

}  // namespace

Exchange::Exchange(PLURLConnectionRef connection)
    : connection_(connection), deadline_(deadlineAfter(connection->timeout())) {}

Exchange::~Exchange() {
  connection_->releaseClient();
}

void Exchange::prepare(TransferPool& pool, varro_time_t now) {
  if (now >= deadline_) {
    connection_->deliverEnd(makeNetworkError(kPLNetworkErrorTimedOut, "The request timed out.").get());
  }
  if (!isOver() && !transfer_) transfer_.emplace(pool.handle(), connection_->request());
}

void Exchange::deliver() {
  if (!transfer_) return;
  if (const auto response = transfer_->takeResponse()) connection_->deliverResponse(response.get());
  if (const auto data = transfer_->takeData()) connection_->deliverData(data.get());
  // Asked last, because takeData itself ends the transfer when memory runs out.
  if (transfer_->isOver()) connection_->deliverEnd(transfer_->error());
}

}  // namespace pl
