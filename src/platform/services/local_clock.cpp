// Local clock. Calendar arithmetic on day numbers (the proleptic Gregorian calendar), so
// month ends and leap years need no tables beyond the month lengths.
#include "platform/services/local_clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qv {

namespace {
// Turns calendar times into a signed count of seconds and back, so adding a duration is plain
// integer addition. Parsing checks the shape, then the digits, then the ranges, and writes its
// result only on success. A replaceable pointer, not owned here, selects the clock current()
// returns, with the system clock as fallback. The settable clock stores a start time and an
// elapsed reading, and derives now() from the difference.
constexpr int64_t kDay = 86400;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 of a civil date, and back (valid far beyond any device clock).
int64_t days_from_civil(int64_t y, int m, int d) {
    // Years are counted from 1 March, so a leap day falls at the very end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted first: -1 gives -400 /
    // 400 = -1, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March is month 0 here: 1 March gives 2 / 5 = 0 and 1 April gives 155 / 5 = 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 gives 4 * 146097 + 135080 = 719468, so the subtraction makes it day 0.
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections keep a leap day from spilling into the next year: doe 1460 gives (1460 - 1)
    // / 365 = 3, not 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Does no bounds check of its own; the caller must have checked the length.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

LocalClock* g_installed = nullptr;
}  // namespace

std::string LocalDateTime::to_string() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

int days_in_month(int year, int month) {
    static constexpr int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && leap(year) ? 29 : kLen[month - 1];
}

bool parse_local_date_time(std::string_view s, LocalDateTime& out) {
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return false;
    LocalDateTime t;
    if (!digits(s, 0, 4, t.year) || !digits(s, 5, 2, t.month) || !digits(s, 8, 2, t.day) ||
        !digits(s, 11, 2, t.hour) || !digits(s, 14, 2, t.minute) || !digits(s, 17, 2, t.second))
        return false;
    // Fields built from digits cannot be negative, so the time parts need only an upper bound.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return false;
    out = t;
    return true;
}

int64_t to_seconds(const LocalDateTime& t) {
    return days_from_civil(t.year, t.month, t.day) * kDay + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalDateTime from_seconds(int64_t s) {
    // Rounds down so that rest is never negative: s = -1 gives day -1 and rest 86399, which is
    // 1969-12-31T23:59:59.
    int64_t days = s >= 0 ? s / kDay : -((-s + kDay - 1) / kDay);
    int64_t rest = s - days * kDay;
    LocalDateTime t;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

LocalDateTime add_seconds(const LocalDateTime& t, int64_t seconds) { return from_seconds(to_seconds(t) + seconds); }

LocalClock& LocalClock::current() {
    static SystemClock system;
    return g_installed ? *g_installed : system;
}

void LocalClock::install(LocalClock* clock) { g_installed = clock; }

LocalDateTime SystemClock::now() const {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    LocalDateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second shows as :59
    return t;
}

SetClock::SetClock(LocalDateTime start, std::function<double()> elapsed) : elapsed_(std::move(elapsed)) {
    // elapsed_ must be callable before set() runs, because set() reads it for base_.
    if (!elapsed_) {
        auto origin = std::chrono::steady_clock::now();
        elapsed_ = [origin] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count(); };
    }
    set(start);
}

void SetClock::set(LocalDateTime start) {
    start_ = start;
    base_ = elapsed_();
}

LocalDateTime SetClock::now() const {
    // Only whole seconds count: 2.9 seconds after set() adds 2. A negative difference leaves the
    // start time.
    double run = elapsed_() - base_;
    return add_seconds(start_, run > 0 ? int64_t(std::floor(run)) : 0);
}

}  // namespace qv
