/*
 * Checks the offset of the local time zone and the text form of dates, by setting TZ before each
 * conversion.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>

#include "platform/plinth/Support.h"

namespace {

// In a POSIX zone string a positive offset lies west of Greenwich, so PST8 is UTC-8. Summer time
// runs from the second Sunday in March to the first in November.
constexpr const char* kPacific = "PST8PDT,M3.2.0,M11.1.0";
constexpr PLAbsoluteTime kWinter = 1'450'463'400 - kPLAbsoluteTimeIntervalSince1970;
constexpr PLAbsoluteTime kSummer = kWinter + 180 * 86'400;

TEST(Date, TheTimeZoneFollowsDaylightSaving) {
  setenv("TZ", kPacific, 1);
  EXPECT_EQ(PLTimeZoneGetSecondsFromUTC(kWinter), -8 * 3600);
  EXPECT_EQ(PLTimeZoneGetSecondsFromUTC(kSummer), -7 * 3600);
}

TEST(Date, IsFormattedInTheLocalTimeZone) {
  const struct {
    const char* zone;
    PLAbsoluteTime time;
    const char* text;
  } cases[] = {
      {kPacific, kWinter, "2015-12-18 10:30:00.000000 -0800"},
      {"IST-5:30", kWinter + 0.123456, "2015-12-19 00:00:00.123456 +0530"},
      {"NST3:30", 0, "2000-12-31 20:30:00.000000 -0330"},
      {"UTC0", -0.25, "2000-12-31 23:59:59.750000 +0000"},
      {"UTC0", 59.9999999, "2001-01-01 00:01:00.000000 +0000"},
      {"UTC0", std::nan(""), "2001-01-01 00:00:00.000000 +0000"},
      {"IST-5:30", HUGE_VAL, "9999-12-31 23:59:59.999999 +0530"},
      {"NST3:30", -1e300, "0001-01-01 00:00:00.000000 -0330"},
  };
  // The text has microseconds, so 59.9999999 rounds up and carries into the next minute. NaN is
  // shown as time 0, and times out of range stop at the years 1 and 9999.
  for (const auto& [zone, time, text] : cases) {
    setenv("TZ", zone, 1);
    const auto date = pl::adopt(PLDateCreate(time));
    EXPECT_EQ(pl::text(pl::adopt(PLDateFormatterCreateStringWithDate(date.get())).get()), text);
  }
}

}  // namespace
