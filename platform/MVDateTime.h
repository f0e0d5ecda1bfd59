// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>

// A local date and time as a day count: whole days since 30 December 1899 plus the fraction of
// the day. Also used as a duration (only hours, minutes and seconds count then).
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
};

inline constexpr double OneSecond = 1.0 / 86400.0;
