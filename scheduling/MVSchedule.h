// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/MVDateTime.h"

class TMVTask;

// Schedules. A task's schedule text is at once what the task list shows and the only record of
// the schedule's kind: its leading keyword ("Now", "Once", "Every", "Daily", "Weekly") selects
// the kind, and a recurring kind's parameters are read back out of the text when a run ends.
// Every computation takes "now" as a parameter, so that callers (and tests) control the clock.
namespace mv
{

// The person's date and time formats (Qt format patterns). They come from the system's locale
// unless a test or the program has set others.
struct DateTimeFormats {
    std::string shortDate; // "M/d/yy"
    std::string longTime;  // with seconds: "h:mm:ss AP"
    std::string shortTime; // "h:mm AP"
};
DateTimeFormats systemDateTimeFormats();
const DateTimeFormats &userDateTimeFormats();
void setUserDateTimeFormats(const std::optional<DateTimeFormats> &formats); // nullopt: the system's again

std::string shortDateText(TDateTime value);
std::string longTimeText(TDateTime value);
std::string shortTimeText(TDateTime value);
// A date and time as the task list shows them: short date and long time, the time left out at
// exactly midnight; empty for 0.
std::string dateTimeText(TDateTime value);

TDateTime dateOf(TDateTime value); // the date at midnight
TDateTime timeOf(TDateTime value); // the time of day
TDateTime dateAndTime(TDateTime date, TDateTime time);

enum class ScheduleKind { Other, Now, Once, Every, Daily, Weekly }; // Other: no keyword (or empty)
// The keyword must stand at the very start of the text (letter case counts).
ScheduleKind scheduleKindOf(const std::string &text);

// The day names of a weekly schedule, Monday first, as the day list writes them.
inline constexpr std::array<const char *, 7> WeekDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// The day flags of a weekly text, indexed Sunday = 0 ... Saturday = 6: a day is chosen when its
// three-letter name occurs anywhere in the text.
std::array<bool, 7> weeklyDayFlags(const std::string &text);
// The hours and minutes of an "Every" text. False when either is no whole number, negative, or
// so large that the next start would lie past any date the task file can hold.
bool readEveryNumbers(const std::string &text, int64_t &hours, int64_t &minutes);

// The first day from the candidate on (keeping its time of day) that is not before now and
// whose flag is set. Without any flag there is none: nullopt.
std::optional<TDateTime> weeklySearch(TDateTime candidate, const std::array<bool, 7> &flags, TDateTime now);
// The value moved forward by whole days to the first one not before now (unchanged when it is
// not before now).
TDateTime nextWholeDay(TDateTime value, TDateTime now);

// A task is due when it is scheduled and its text is exactly "Now" or its next start has come.
bool isDue(const TMVTask &task, TDateTime now);

} // namespace mv

// The next start of a task whose run has just ended (stopped or completed), by the kind of its
// schedule: "Now" is dropped; "Once" and texts without a keyword stay as they are; "Every"
// counts its interval from now; "Daily" and "Weekly" move to their next day. A recurring kind
// makes the task "Scheduled" again. A recurring text that cannot be followed (numbers that are
// not whole numbers, a weekly text naming no day) is dropped like "Now", so it neither stops the
// end of the run nor starts the task again. Saves the task when anything changed; returns
// whether it did.
bool Reschedule(TMVTask *task, TDateTime now);
bool Reschedule(TMVTask *task);

// The kinds the schedule dialog offers.
enum class ScheduleChoice { At, Every, Daily, Weekly };

// The schedule dialog without its widgets: the controls' values, and the schedule text, the
// first start and the two labels computed from them for the selected kind. The desktop dialog
// and the command line fill the controls and call the change handlers.
class TdlgScheduleModel
{
public:
    TdlgScheduleModel();

    ScheduleChoice Selected = ScheduleChoice::At;
    TDateTime dtAtDate;        // the date (its time of day is not used)
    TDateTime dtAtTime;        // the time of day (its date is not used)
    std::string edHours = "0"; // as typed; UpdateSchedule corrects it
    std::string edMins = "0";
    TDateTime dtDailyAt;          // 12:00:00 at first
    TDateTime dtWeeklyAt;         // 12:00:00 at first
    std::array<bool, 7> cbDays{}; // Mon, Tue, Wed, Thu, Fri, Sat, Sun

    TDateTime NextRun;
    std::string ScheduleText;
    std::string WeekDayList;
    std::string lblSchedule = "Schedule:";
    std::string lblNextRun = "Next Run:";

    void FormShow(TDateTime now); // "At" today at the current time
    void AtChange(TDateTime now);
    void EveryChange(TDateTime now);
    void DailyChange(TDateTime now);
    void WeeklyChange(TDateTime now);
    void Select(ScheduleChoice choice, TDateTime now);
    void UpdateSchedule(TDateTime now);
    // OK: false, after the warning, when "Weekly at" has no day checked.
    bool btnOKClick();

private:
    void updateEvery(TDateTime now);
    void updateWeekly(TDateTime now);
};

namespace mv::texts
{
inline constexpr const char *NoWeekDay = "A least one day must be selected for a weekly schedule.";
inline constexpr const char *NoInterval = "A repeating schedule needs an interval of at least one minute.";
} // namespace mv::texts
