#pragma once

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "services/network/TEServerRequest.h"

/// The events that wait to be sent, oldest first.
///
/// Whether an event may go depends only on its server and its type, so events that share both stand in one lane, and
/// only the first of each lane is ever asked about. However long the backlog, a look at it costs the same.
class TEPendingEvents {
 public:
  void append(TERef<TEServerRequest> event);

  /// Offers the events in order, and removes those for which `take` answers true. A refusal holds for the rest of that
  /// event's lane. Answers whether any was taken. `take` must not append.
  bool offer(const std::function<bool(TEServerRequest*)>& take);

  /// The first event of each lane.
  std::vector<TEServerRequest*> leaders() const;

  std::vector<TEServerRequest*> all() const;

 private:
  struct Entry {
    uint64_t position;
    TERef<TEServerRequest> event;
  };
  using Lane = std::deque<Entry>;

  std::map<std::pair<std::string, TEProtocolRequestType>, Lane> lanes_;  ///< None is empty.
  uint64_t nextPosition_ = 0;
};
