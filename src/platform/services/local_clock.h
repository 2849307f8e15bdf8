// The device's local clock: now, the day of the month, the hour, a time some seconds on.
// The real one reads the system's local time; a set one (--clock) starts at a given local
// time and runs on. Game rules read dates only from here, never from the C library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// A local calendar time, to the second. No time zone: it is what the device shows.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1;  // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0;

    auto operator<=>(const LocalDateTime&) const = default;
    // "YYYY-MM-DDTHH:MM:SS"
    std::string to_string() const;
};

int days_in_month(int year, int month);
// False unless `s` is exactly "YYYY-MM-DDTHH:MM:SS" naming a real calendar second.
bool parse_local_date_time(std::string_view s, LocalDateTime& out);
// Calendar arithmetic across minutes, days, month ends and leap years; `seconds` may be negative.
LocalDateTime add_seconds(const LocalDateTime& t, int64_t seconds);
// Seconds from 1970-01-01T00:00:00 of the same calendar (no zones, no leap seconds).
int64_t to_seconds(const LocalDateTime& t);
LocalDateTime from_seconds(int64_t s);

class LocalClock {
public:
    virtual ~LocalClock() = default;
    virtual LocalDateTime now() const = 0;
    int day_of_month() const { return now().day; }
    int hour() const { return now().hour; }
    LocalDateTime now_plus_seconds(int64_t seconds) const { return add_seconds(now(), seconds); }

    // The one the app installed, or the system's.
    static LocalClock& current();
    static void install(LocalClock* clock);
};

// The system's local time (time zone and daylight saving as the device has them).
class SystemClock final : public LocalClock {
public:
    LocalDateTime now() const override;
};

// Starts at a given local time and runs on by `elapsed` (seconds since the start, never
// decreasing); without one, by the real monotonic clock.
class SetClock final : public LocalClock {
public:
    explicit SetClock(LocalDateTime start, std::function<double()> elapsed = {});
    LocalDateTime now() const override;
    // Moves the start, as a player setting the device's clock would (back or forward).
    void set(LocalDateTime start);

private:
    LocalDateTime start_;
    std::function<double()> elapsed_;
    double base_ = 0;  // elapsed() when start_ was set
};

}  // namespace qv
