// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVDateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace
{

// Converts between a fractional day count starting at 30 December 1899 and calendar fields, clock
// fields or the task file's text. Encoding checks the fields, turns a date into a day number with
// daysFromCivil and joins it to a time with combine. Decoding runs the other way: split separates
// the day from its milliseconds, and civilFromDays names the date. combine and split must keep the
// same sign rule, or values before the epoch would not come back. Zero is both the failure result
// and midnight of the epoch day, so the text readers tell the two apart by the fields they read.
constexpr int64_t MsPerDay = 86400000;
constexpr int64_t DaysFrom1970To1899 = -25569; // 30 December 1899 counted from 1 January 1970
constexpr double MaxDays = 2958466.0;          // past 31 December 9999

// Days since 1 January 1970 of a date in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d)
{
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps it out of the month lengths.
    y -= m <= 2;
    // Integer division rounds toward zero, so negative years are shifted first to land in the
    // right 400-year block.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: April has month index 1, and (153 * 1 + 2) / 5 = 31, the length of
    // March.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of a block, 146096 - 100 + 4
    // - 1 = 145999, which gives year 399; without the last term it would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(era * 400 + yoe + (month <= 2));
}

int daysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The day number and the milliseconds into that day. A value before 1899 counts its fraction
// away from zero (-1.25 is 29 December 1899, 06:00), as the day-count form always has.
// Rounding to the millisecond keeps 01:02:03 from coming back as 01:02:02.999.
void split(double value, int64_t &day, int64_t &ms)
{
    day = 0;
    ms = 0;
    // NaN, infinities and far-off values decode as day 0 at midnight, which also keeps the cast
    // below in range.
    if (!std::isfinite(value) || std::fabs(value) > MaxDays + 1e6)
        return;
    const double whole = std::trunc(value);
    day = static_cast<int64_t>(whole);
    ms = std::llround(std::fabs(value - whole) * MsPerDay);
    // Rounding can fill the whole day: 1.9999999999 gives 86400000 ms, which becomes day 2 at 0
    // ms. Negative values carry to the day before.
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        day += value < 0 ? -1 : 1;
    }
}

// A date and a time of day as one value, the time counting away from zero before 1899.
TDateTime combine(TDateTime date, TDateTime time)
{
    return TDateTime(date.Value < 0 ? date.Value - time.Value : date.Value + time.Value);
}

// Reads 1 to maxDigits decimal digits at text[pos].
bool readNumber(const std::string &text, size_t &pos, size_t maxDigits, int &out, size_t &digits)
{
    digits = 0;
    out = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < maxDigits) {
        out = out * 10 + (text[pos++] - '0');
        ++digits;
    }
    // A further digit after the permitted ones is an error, so "123/" with two digits allowed
    // fails instead of being cut to 12.
    return digits > 0 && !(pos < text.size() && text[pos] >= '0' && text[pos] <= '9');
}

bool expect(const std::string &text, size_t &pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

int currentYear()
{
    int y = 0, m = 0, d = 0;
    TDateTime::Now().DecodeDate(y, m, d);
    return y;
}

} // namespace

TDateTime TDateTime::Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so both parts belong to one moment.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    return combine(
        EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
        EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms < 0 ? 0 : ms)));
}

TDateTime TDateTime::EncodeDate(int year, int month, int day)
{
    // The month is checked before daysInMonth uses it as a table index.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return TDateTime();
    return TDateTime(static_cast<double>(daysFromCivil(year, month, day) - DaysFrom1970To1899));
}

TDateTime TDateTime::EncodeTime(int hour, int min, int sec, int msec)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return TDateTime();
    const int64_t ms = ((hour * 60LL + min) * 60 + sec) * 1000 + msec;
    return TDateTime(static_cast<double>(ms) / MsPerDay);
}

void TDateTime::DecodeDate(int &year, int &month, int &day) const
{
    int64_t d = 0, ms = 0;
    // DecodeTime uses the same split, so a time rounded up to midnight moves the date as well.
    split(Value, d, ms);
    civilFromDays(d + DaysFrom1970To1899, year, month, day);
}

void TDateTime::DecodeTime(int &hour, int &min, int &sec, int &msec) const
{
    int64_t d = 0, ms = 0;
    split(Value, d, ms);
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int TDateTime::DayOfWeek() const
{
    int64_t d = 0, ms = 0;
    // Day 1 gives 7 % 7 + 1 = 1, a Sunday. The second remainder keeps days before the epoch in
    // range: day -7 gives -1, then 6, and so Saturday again.
    split(Value, d, ms);
    // Day 0, 30 December 1899, was a Saturday.
    return static_cast<int>(((d + 6) % 7 + 7) % 7) + 1;
}

std::string TDateTime::ToTaskText() const
{
    if (IsZero())
        return {};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(y, mo, d);
    DecodeTime(h, mi, s, ms);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", mo, d, ((y % 100) + 100) % 100, h, mi, s);
    return text;
}

TDateTime TDateTime::FromDurationText(const std::string &text)
{
    const TDateTime read = FromTaskText(text);
    if (read.IsZero())
        return read;
    // "12/31/99 01:00:00" arrives here as a date in 2099, becomes 31 December 1899, day 1, and
    // returns 1 + 1/24.
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, ms = 0;
    read.DecodeDate(year, month, day);
    read.DecodeTime(hour, min, sec, ms);
    // A two-digit year came back in the current century; durations start on 30 December 1899.
    if (year >= 2000)
        year = year % 100 == 99 ? 1899 : 1900 + year % 100;
    const TDateTime date = EncodeDate(year, month, day);
    // A day that exists in 2000 but not in 1900, such as 29 February, is refused here.
    if (date.IsZero() && !(year == 1899 && month == 12 && day == 30))
        return TDateTime();
    return date + EncodeTime(hour, min, sec, ms);
}

int64_t TDateTime::DurationSeconds() const
{
    // Written as a negation so that NaN gives 0 too.
    if (!(Value > 0))
        return 0;
    int64_t d = 0, ms = 0;
    split(Value, d, ms);
    return d * 86400 + ms / 1000;
}

TDateTime TDateTime::FromTaskText(const std::string &raw)
{
    size_t b = raw.find_first_not_of(" \t");
    if (b == std::string::npos)
        return TDateTime();
    std::string text = raw.substr(b, raw.find_last_not_of(" \t") - b + 1);
    size_t pos = 0, digits = 0;
    int month = 0, day = 0, year = 0, hour = 0, min = 0, sec = 0;
    if (!readNumber(text, pos, 2, month, digits) || !expect(text, pos, '/') || !readNumber(text, pos, 2, day, digits)
        || !expect(text, pos, '/') || !readNumber(text, pos, 4, year, digits) || digits == 3)
        return TDateTime();
    // digits still holds the length of the year, the last number read.
    if (digits <= 2)
        year += currentYear() / 100 * 100; // a two-digit year lies in the current century
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != '\t')
            return TDateTime();
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (!readNumber(text, pos, 2, hour, digits) || !expect(text, pos, ':')
            || !readNumber(text, pos, 2, min, digits))
            return TDateTime();
        // Seconds may be left out, but a second colon must be followed by them.
        if (expect(text, pos, ':') && !readNumber(text, pos, 2, sec, digits))
            return TDateTime();
        if (pos != text.size())
            return TDateTime();
    }
    TDateTime date = EncodeDate(year, month, day);
    TDateTime time = EncodeTime(hour, min, sec);
    if (date.IsZero() && !(year == 1899 && month == 12 && day == 30))
        return TDateTime();
    // EncodeTime gives 0 both for midnight and for a refused time; nonzero fields, as in 24:00,
    // mean it was refused.
    if (time.IsZero() && (hour | min | sec) != 0)
        return TDateTime();
    return combine(date, time);
}
