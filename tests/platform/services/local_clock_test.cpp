// The local clock: parsing a set time, calendar arithmetic over the edges a day rule meets
// (midnight, month and year ends, leap days), and a set clock that runs on and can be set back.
#include <gtest/gtest.h>

#include "platform/services/local_clock.h"

namespace qv {
namespace {

// Checks the parser, the calendar arithmetic and the replaceable clock against fixed local times
// written as text. This helper turns such text into a value and marks the running test as failed
// if it does not parse, so the other tests lean on the parser. The set clock gets its elapsed
// seconds from a function, which lets a test move time by changing a variable.
LocalDateTime at(const char* s) {
    LocalDateTime t;
    EXPECT_TRUE(parse_local_date_time(s, t)) << s;
    return t;
}

TEST(LocalClock, ParsesOnlyRealCalendarSeconds) {
    LocalDateTime t = at("2024-02-29T23:59:30");
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(t.to_string(), "2024-02-29T23:59:30");
    // 2023 is no leap year, and neither is 2100, a century not divisible by 400. The next ones
    // step just outside a field's range; the last four have the wrong shape: a space for the T, a
    // one-digit month, a trailing Z, and nothing at all.
    for (const char* bad : {"2023-02-29T00:00:00", "2100-02-29T00:00:00", "2024-04-31T00:00:00",
                            "2024-13-01T00:00:00", "2024-00-10T00:00:00", "2024-01-00T00:00:00",
                            "2024-01-01T24:00:00", "2024-01-01T10:60:00", "2024-01-01T10:00:60",
                            "2024-01-01 10:00:00", "2024-1-01T10:00:00", "2024-01-01T10:00:00Z", ""}) {
        LocalDateTime out;
        EXPECT_FALSE(parse_local_date_time(bad, out)) << bad;
    }
    LocalDateTime leap;
    EXPECT_TRUE(parse_local_date_time("2000-02-29T00:00:00", leap));
}

TEST(LocalClock, AddsSecondsAcrossDayMonthAndYearEnds) {
    // Going back a second from 1970 needs rounding down, not towards zero, to land on the day
    // before. The 366-day step crosses 29 February 2024, so it ends on the same date a year later.
    struct Case { const char* from; int64_t secs; const char* to; } cases[] = {
        {"2024-03-05T23:59:59", 1, "2024-03-06T00:00:00"},
        {"2024-01-31T23:59:59", 1, "2024-02-01T00:00:00"},
        {"2023-02-28T23:59:59", 1, "2023-03-01T00:00:00"},
        {"2024-02-28T23:59:59", 1, "2024-02-29T00:00:00"},
        {"2024-12-31T23:59:59", 1, "2025-01-01T00:00:00"},
        {"2024-03-01T00:00:00", -1, "2024-02-29T23:59:59"},
        {"2025-01-01T00:00:00", -86400, "2024-12-31T00:00:00"},
        {"2024-01-15T12:00:00", 86400 * 366, "2025-01-15T12:00:00"},
        {"1970-01-01T00:00:00", -1, "1969-12-31T23:59:59"},
    };
    for (auto& c : cases) EXPECT_EQ(add_seconds(at(c.from), c.secs).to_string(), c.to) << c.from << " + " << c.secs;
    EXPECT_EQ(days_in_month(2024, 2), 29);
    EXPECT_EQ(days_in_month(1900, 2), 28);
    EXPECT_EQ(days_in_month(2024, 12), 31);
}

TEST(LocalClock, SetClockRunsOnAndCanBeSetBack) {
    double elapsed = 0;
    SetClock clock(at("2024-01-31T23:59:58"), [&] { return elapsed; });
    EXPECT_EQ(clock.day_of_month(), 31);
    // 58 plus 1.9 is 59.9, which must still read as 59: rounding up would start the new month
    // early.
    elapsed = 1.9;
    EXPECT_EQ(clock.now().to_string(), "2024-01-31T23:59:59");
    elapsed = 2.0;
    EXPECT_EQ(clock.day_of_month(), 1);
    EXPECT_EQ(clock.hour(), 0);
    EXPECT_EQ(clock.now_plus_seconds(1).to_string(), "2024-02-01T00:00:01");
    // Setting the clock also takes the current elapsed value, 2, as its new start. At 62 just 60
    // seconds have passed, giving 08:01:00 and not 08:01:02.
    clock.set(at("2024-01-30T08:00:00"));
    EXPECT_EQ(clock.day_of_month(), 30);
    elapsed = 62;
    EXPECT_EQ(clock.now().to_string(), "2024-01-30T08:01:00");
}

TEST(LocalClock, InstalledClockReplacesTheSystemOne) {
    SetClock clock(at("2031-07-04T05:06:07"), [] { return 0.0; });
    LocalClock::install(&clock);
    EXPECT_EQ(LocalClock::current().now().to_string(), "2031-07-04T05:06:07");
    // The installed clock is a local of this test, so it must be taken out before the scope ends.
    // Null brings the system clock back, whose exact time is unknown here, so only ranges are
    // checked.
    LocalClock::install(nullptr);
    LocalDateTime real = LocalClock::current().now();
    EXPECT_GE(real.year, 2020);
    EXPECT_GE(real.day, 1);
    EXPECT_LE(real.day, days_in_month(real.year, real.month));
}

}  // namespace
}  // namespace qv
