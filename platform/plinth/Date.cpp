#include <TevraPlatform/PLString.h>
#include <TevraPlatform/PLTime.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <mutex>

#include "platform/plinth/Support.h"

namespace {

using namespace std::chrono;
using Instant = sys_time<microseconds>;

constexpr Instant kReferenceInstant = sys_days(2001y / January / 1);
constexpr Instant kFirstShown = sys_days(1y / January / 1);
constexpr Instant kLastShown = sys_days(10000y / January / 1) - 1us;

/// Defined for any time. One that is wildly out of range stays out of range in every time zone.
Instant toInstant(PLAbsoluteTime time) {
  constexpr double kFarthest = duration<double>(years(10'000)).count();
  if (std::isnan(time)) return kReferenceInstant;

  // The fraction is scaled apart from the seconds, which would otherwise crowd out its digits.
  double whole = 0;
  const double fraction = std::modf(std::clamp(time, -kFarthest, kFarthest), &whole);
  return kReferenceInstant + seconds(static_cast<int64_t>(whole)) + round<microseconds>(duration<double>(fraction));
}

seconds localOffset(Instant instant) {
  // The C library guards its zone data with a lock of its own, but one that race detectors cannot see.
  static constinit std::mutex mutex;
  const std::lock_guard lock(mutex);

  tzset();
  const time_t time = floor<seconds>(instant).time_since_epoch().count();
  tm local{};
  return seconds(localtime_r(&time, &local) ? local.tm_gmtoff : 0);
}

}  // namespace

struct PLDate final : pl::Object {
  static constexpr pl::Type kType = pl::Type::Date;

  explicit PLDate(PLAbsoluteTime absoluteTime) : Object(kType), time(absoluteTime) {}

  /// As with numbers, NaN equals itself, so that a property list that holds it equals its copy.
  bool equals(const Object& other) const override {
    const PLAbsoluteTime otherTime = static_cast<const PLDate&>(other).time;
    return time == otherTime || (std::isnan(time) && std::isnan(otherTime));
  }
  size_t hash() const override { return std::isnan(time) ? 0 : std::hash<double>()(time); }

  void describe(std::string& out) const override {
    out += pl::text(pl::adopt(PLDateFormatterCreateStringWithDate(this)).get());
  }

  const PLAbsoluteTime time;
};

int32_t PLTimeZoneGetSecondsFromUTC(PLAbsoluteTime time) {
  return static_cast<int32_t>(localOffset(toInstant(time)).count());
}

PLTypeID PLDateGetTypeID() {
  return static_cast<PLTypeID>(PLDate::kType);
}

PLDateRef PLDateCreate(PLAbsoluteTime time) {
  return pl::create<PLDate>(time);
}

PLAbsoluteTime PLDateGetAbsoluteTime(PLDateRef date) {
  return pl::as<PLDate>(date) ? date->time : 0;
}

PLStringRef PLDateFormatterCreateStringWithDate(PLDateRef date) {
  if (!pl::as<PLDate>(date)) return nullptr;
  const Instant instant = toInstant(date->time);
  const seconds offset = localOffset(instant);
  const Instant local = std::clamp(instant + offset, kFirstShown, kLastShown);

  const sys_days midnight = floor<days>(local);
  const year_month_day day(midnight);
  const hh_mm_ss clock(local - midnight);
  const hh_mm_ss zone(offset);
  const auto count = [](auto span) { return static_cast<int>(span.count()); };
  return PLStringCreateWithFormat(
      "%04d-%02u-%02u %02d:%02d:%02d.%06d %c%02d%02d", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
      static_cast<unsigned>(day.day()), count(clock.hours()), count(clock.minutes()), count(clock.seconds()),
      count(clock.subseconds()), zone.is_negative() ? '-' : '+', count(zone.hours()), count(zone.minutes()));
}
