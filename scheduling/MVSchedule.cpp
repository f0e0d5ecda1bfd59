// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVSchedule.h"

#include <cmath>

#include <QDate>
#include <QLocale>
#include <QTime>

#include "core/TMVTask.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"

namespace mv
{

namespace
{

std::optional<DateTimeFormats> g_formats;

// No recurring interval may reach past what a task file's date can hold.
constexpr double LongestIntervalDays = 36500.0;

QDate qDateOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    value.DecodeDate(y, m, d);
    return QDate(y, m, d);
}

QTime qTimeOf(TDateTime value)
{
    int h = 0, mi = 0, s = 0, ms = 0;
    value.DecodeTime(h, mi, s, ms);
    return QTime(h, mi, s, ms);
}

std::string formatted(const QString &text)
{
    return text.trimmed().toStdString();
}

// The time of day in whole milliseconds, so that "exactly equal" means equal to the millisecond.
int64_t msOfDay(TDateTime value)
{
    int h = 0, mi = 0, s = 0, ms = 0;
    value.DecodeTime(h, mi, s, ms);
    return ((h * 60LL + mi) * 60 + s) * 1000 + ms;
}

// Qt's long time format names the time zone ("t"); the person's long time is the clock alone.
QString withoutTimeZone(QString format)
{
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

// An edit's text as a count: nullopt for text that is no plain run of digits (letters, a sign,
// blanks); a number too large for 64 bits counts as the largest.
std::optional<int64_t> digitsValue(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int64_t n = 0;
    return mv::tryParseInt64(text, n) ? n : INT64_MAX;
}

// The hours or minutes edit after the dialog's correction: empty (and, here, anything that is
// not a count) becomes "0", a count above the limit becomes the limit.
std::string corrected(const std::string &text, int64_t limit)
{
    const std::optional<int64_t> n = digitsValue(text);
    if (!n)
        return "0";
    return *n > limit ? std::to_string(limit) : text;
}

} // namespace

DateTimeFormats systemDateTimeFormats()
{
    const QLocale locale = QLocale::system();
    DateTimeFormats f;
    f.shortDate = locale.dateFormat(QLocale::ShortFormat).toStdString();
    f.longTime = withoutTimeZone(locale.timeFormat(QLocale::LongFormat)).toStdString();
    f.shortTime = withoutTimeZone(locale.timeFormat(QLocale::ShortFormat)).toStdString();
    return f;
}

const DateTimeFormats &userDateTimeFormats()
{
    if (!g_formats)
        g_formats = systemDateTimeFormats();
    return *g_formats;
}

void setUserDateTimeFormats(const std::optional<DateTimeFormats> &formats)
{
    g_formats = formats;
}

std::string shortDateText(TDateTime value)
{
    return formatted(
        QLocale::system().toString(qDateOf(value), QString::fromStdString(userDateTimeFormats().shortDate)));
}

std::string longTimeText(TDateTime value)
{
    return formatted(
        QLocale::system().toString(qTimeOf(value), QString::fromStdString(userDateTimeFormats().longTime)));
}

std::string shortTimeText(TDateTime value)
{
    return formatted(
        QLocale::system().toString(qTimeOf(value), QString::fromStdString(userDateTimeFormats().shortTime)));
}

std::string dateTimeText(TDateTime value)
{
    if (value.IsZero())
        return {};
    const std::string date = shortDateText(value);
    return msOfDay(value) == 0 ? date : date + " " + longTimeText(value);
}

TDateTime dateOf(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    value.DecodeDate(y, m, d);
    return TDateTime::EncodeDate(y, m, d);
}

TDateTime timeOf(TDateTime value)
{
    int h = 0, mi = 0, s = 0, ms = 0;
    value.DecodeTime(h, mi, s, ms);
    return TDateTime::EncodeTime(h, mi, s, ms);
}

TDateTime dateAndTime(TDateTime date, TDateTime time)
{
    return dateOf(date) + timeOf(time);
}

ScheduleKind scheduleKindOf(const std::string &text)
{
    if (mv::startsWith(text, "Now"))
        return ScheduleKind::Now;
    if (mv::startsWith(text, "Once"))
        return ScheduleKind::Once;
    if (mv::startsWith(text, "Every"))
        return ScheduleKind::Every;
    if (mv::startsWith(text, "Daily"))
        return ScheduleKind::Daily;
    if (mv::startsWith(text, "Weekly"))
        return ScheduleKind::Weekly;
    return ScheduleKind::Other;
}

std::array<bool, 7> weeklyDayFlags(const std::string &text)
{
    static constexpr std::array<const char *, 7> bySunday = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<bool, 7> flags{};
    for (size_t d = 0; d < bySunday.size(); ++d)
        flags[d] = text.find(bySunday[d]) != std::string::npos;
    return flags;
}

bool readEveryNumbers(const std::string &text, int64_t &hours, int64_t &minutes)
{
    int64_t h = 0, m = 0;
    if (!mv::tryParseInt64(TextBetween(text, "Every ", " hours"), h)
        || !mv::tryParseInt64(TextBetween(text, "hours, ", " mins"), m) || h < 0 || m < 0)
        return false;
    // No interval at all would start the task again the moment it ends, for ever.
    if (h == 0 && m == 0)
        return false;
    if (double(h) / 24.0 + double(m) / 1440.0 > LongestIntervalDays)
        return false;
    hours = h;
    minutes = m;
    return true;
}

TDateTime nextWholeDay(TDateTime value, TDateTime now)
{
    if (!(value < now))
        return value;
    // Whole days at once rather than one at a time: a task that has not run for years (or
    // whose next start was never set) moves on at once.
    TDateTime moved(value.Value + std::floor(now.Value - value.Value));
    while (moved < now)
        moved = moved + TDateTime(1.0);
    return moved;
}

std::optional<TDateTime> weeklySearch(TDateTime candidate, const std::array<bool, 7> &flags, TDateTime now)
{
    bool any = false;
    for (bool f : flags)
        any = any || f;
    if (!any)
        return std::nullopt;
    TDateTime day = nextWholeDay(candidate, now);
    while (!flags[size_t(day.DayOfWeek() - 1)])
        day = day + TDateTime(1.0);
    return day;
}

bool isDue(const TMVTask &task, TDateTime now)
{
    return task.Status == TaskStatus::Scheduled && (task.Schedule == "Now" || !(now < task.NextRun));
}

} // namespace mv

namespace
{

// A schedule that cannot be followed: the task keeps the status its run gave it.
void dropSchedule(TMVTask *task)
{
    task->NextRun = TDateTime();
    task->Schedule.clear();
}

} // namespace

bool Reschedule(TMVTask *task, TDateTime now)
{
    switch (mv::scheduleKindOf(task->Schedule)) {
    case mv::ScheduleKind::Now:
        dropSchedule(task);
        break;
    case mv::ScheduleKind::Once:
    case mv::ScheduleKind::Other:
        return false;
    case mv::ScheduleKind::Every: {
        int64_t h = 0, m = 0;
        if (!mv::readEveryNumbers(task->Schedule, h, m)) {
            dropSchedule(task);
            break;
        }
        // The interval counts from the end of the run, not from the planned start.
        task->NextRun = TDateTime(now.Value + double(h) / 24.0 + double(m) / 1440.0);
        task->Status = TaskStatus::Scheduled;
        break;
    }
    case mv::ScheduleKind::Daily:
        task->NextRun = mv::nextWholeDay(task->NextRun, now);
        task->Status = TaskStatus::Scheduled;
        break;
    case mv::ScheduleKind::Weekly: {
        const std::optional<TDateTime> next = mv::weeklySearch(task->NextRun, mv::weeklyDayFlags(task->Schedule), now);
        if (!next) {
            dropSchedule(task);
            break;
        }
        task->NextRun = *next;
        task->Status = TaskStatus::Scheduled;
        break;
    }
    }
    (void)task->Save();
    return true;
}

bool Reschedule(TMVTask *task)
{
    return Reschedule(task, TDateTime::Now());
}

TdlgScheduleModel::TdlgScheduleModel()
    : dtDailyAt(TDateTime::EncodeTime(12, 0, 0))
    , dtWeeklyAt(TDateTime::EncodeTime(12, 0, 0))
{
}

void TdlgScheduleModel::FormShow(TDateTime now)
{
    dtAtDate = mv::dateOf(now);
    dtAtTime = mv::timeOf(now);
    UpdateSchedule(now);
}

void TdlgScheduleModel::AtChange(TDateTime now)
{
    Select(ScheduleChoice::At, now);
}

void TdlgScheduleModel::EveryChange(TDateTime now)
{
    Select(ScheduleChoice::Every, now);
}

void TdlgScheduleModel::DailyChange(TDateTime now)
{
    Select(ScheduleChoice::Daily, now);
}

void TdlgScheduleModel::WeeklyChange(TDateTime now)
{
    Select(ScheduleChoice::Weekly, now);
}

void TdlgScheduleModel::Select(ScheduleChoice choice, TDateTime now)
{
    Selected = choice;
    UpdateSchedule(now);
}

void TdlgScheduleModel::UpdateSchedule(TDateTime now)
{
    switch (Selected) {
    case ScheduleChoice::At: {
        NextRun = mv::dateAndTime(dtAtDate, dtAtTime);
        const std::string when = mv::shortDateText(dtAtDate) + "  " + mv::longTimeText(dtAtTime);
        lblNextRun = " Next Run: " + when;
        ScheduleText = "Once at " + when;
        lblSchedule = " Run once at " + when;
        break;
    }
    case ScheduleChoice::Every:
        updateEvery(now);
        break;
    case ScheduleChoice::Daily: {
        const TDateTime t = mv::timeOf(dtDailyAt);
        NextRun = mv::dateOf(now) + t;
        if (mv::msOfDay(now) > mv::msOfDay(t))
            NextRun = NextRun + TDateTime(1.0);
        lblNextRun = " Next Run: " + mv::shortDateText(NextRun) + "  " + mv::longTimeText(NextRun);
        ScheduleText = "Daily at " + mv::longTimeText(NextRun);
        lblSchedule = " Run daily at " + mv::longTimeText(NextRun);
        break;
    }
    case ScheduleChoice::Weekly:
        updateWeekly(now);
        break;
    }
}

void TdlgScheduleModel::updateEvery(TDateTime now)
{
    // The hours first, then the minutes; the texts stay as typed otherwise ("05" stays "05").
    edHours = mv::corrected(edHours, 23);
    edMins = mv::corrected(edMins, 59);
    int64_t h = 0, m = 0;
    (void)mv::tryParseInt64(edHours, h);
    (void)mv::tryParseInt64(edMins, m);
    NextRun = TDateTime(now.Value + double(h) / 24.0 + double(m) / 1440.0);
    lblNextRun = " Next Run: " + mv::shortDateText(NextRun) + "  " + mv::longTimeText(NextRun);
    ScheduleText = "Every " + edHours + " hours, " + edMins + " mins";
    lblSchedule = " Run every " + edHours + " hours, " + edMins + " mins";
}

void TdlgScheduleModel::updateWeekly(TDateTime now)
{
    WeekDayList.clear();
    for (size_t d = 0; d < cbDays.size(); ++d)
        if (cbDays[d])
            WeekDayList += std::string(", ") + mv::WeekDayNames[d];
    if (!WeekDayList.empty())
        WeekDayList.erase(0, 2);
    const std::string at = mv::longTimeText(dtWeeklyAt);
    lblSchedule = " Run every " + WeekDayList + " of every week at " + at;
    ScheduleText = "Weekly every " + WeekDayList + " at " + at;
    if (WeekDayList.empty())
        return; // the next start stays as it was; OK refuses this state
    const TDateTime candidate = mv::dateOf(now) + mv::timeOf(dtWeeklyAt);
    if (const auto next = mv::weeklySearch(candidate, mv::weeklyDayFlags(WeekDayList), now))
        NextRun = *next;
    lblNextRun = " Next Run: " + mv::shortDateText(NextRun) + "  " + mv::longTimeText(NextRun);
}

bool TdlgScheduleModel::btnOKClick()
{
    bool anyDay = false;
    for (bool d : cbDays)
        anyDay = anyDay || d;
    if (Selected == ScheduleChoice::Weekly && !anyDay) {
        UI().MessageDlg(mv::texts::NoWeekDay, TMsgDlgType::mtWarning, TMsgDlgButtons::OK);
        return false;
    }
    int64_t h = 0, m = 0;
    if (Selected == ScheduleChoice::Every && !mv::readEveryNumbers(ScheduleText, h, m)) {
        UI().MessageDlg(mv::texts::NoInterval, TMsgDlgType::mtWarning, TMsgDlgButtons::OK);
        return false;
    }
    return true;
}
