#include "adserver/events/TEPendingEvents.h"

#include <algorithm>

void TEPendingEvents::append(TERef<TEServerRequest> event) {
  Lane& lane = lanes_[{TEPLStringDescription(PLURLGetString(event->serverURL())), event->requestType()}];
  lane.push_back({nextPosition_++, std::move(event)});
}

bool TEPendingEvents::offer(const std::function<bool(TEServerRequest*)>& take) {
  std::vector<Lane*> open;
  open.reserve(lanes_.size());
  for (auto& [key, lane] : lanes_) open.push_back(&lane);

  bool tookAny = false;
  while (!open.empty()) {
    const auto oldest = std::ranges::min_element(open, {}, [](const Lane* lane) { return lane->front().position; });
    Lane& lane = **oldest;
    const bool taken = take(lane.front().event);
    if (taken) lane.pop_front();
    if (!taken || lane.empty()) open.erase(oldest);
    tookAny |= taken;
  }
  std::erase_if(lanes_, [](const auto& keyAndLane) { return keyAndLane.second.empty(); });
  return tookAny;
}

std::vector<TEServerRequest*> TEPendingEvents::leaders() const {
  std::vector<TEServerRequest*> events;
  events.reserve(lanes_.size());
  for (const auto& [key, lane] : lanes_) events.push_back(lane.front().event);
  return events;
}

std::vector<TEServerRequest*> TEPendingEvents::all() const {
  std::vector<const Entry*> entries;
  for (const auto& [key, lane] : lanes_) {
    for (const Entry& entry : lane) entries.push_back(&entry);
  }
  std::ranges::sort(entries, {}, &Entry::position);

  std::vector<TEServerRequest*> events;
  events.reserve(entries.size());
  for (const Entry* entry : entries) events.push_back(entry->event);
  return events;
}
