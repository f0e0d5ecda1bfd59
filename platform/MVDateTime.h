// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <string>

// A local date and time as a day count: whole days since 30 December 1899 plus the fraction of
// the day. Also used as a duration: then its days count as well.
struct TDateTime {
    double Value = 0.0;

    TDateTime() = default;
    constexpr explicit TDateTime(double v)
        : Value(v)
    {
    }

    static TDateTime Now();
    static TDateTime EncodeDate(int year, int month, int day); // invalid dates give 0
    static TDateTime EncodeTime(int hour, int min, int sec, int msec = 0);
    void DecodeDate(int &year, int &month, int &day) const;
    void DecodeTime(int &hour, int &min, int &sec, int &msec) const;
    int DayOfWeek() const; // 1 = Sunday ... 7 = Saturday

    bool IsZero() const { return Value == 0.0; }
    TDateTime operator+(TDateTime o) const { return TDateTime(Value + o.Value); }
    TDateTime operator-(TDateTime o) const { return TDateTime(Value - o.Value); }
    auto operator<=>(const TDateTime &) const = default;

    // The text form of the task file: "mm/dd/yy hh:mm:ss", 24-hour, or "" for 0.
    std::string ToTaskText() const;
    // Reads that form (a two-digit year is taken in the current century); 0 when unreadable.
    static TDateTime FromTaskText(const std::string &text);
    // A duration kept in that form, written as a date of the day-count epoch plus the time of
    // day ("12/31/99 01:00:00" is one day and one hour): its two-digit year is read as 1899 to
    // 1998, so that the days come back.
    static TDateTime FromDurationText(const std::string &text);

    // A duration in whole seconds, its days included; 0 when it is negative.
    int64_t DurationSeconds() const;
};

inline constexpr double OneSecond = 1.0 / 86400.0;
