// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVSchedule.h"
#include "tests/fixtures/TestHome.h"

namespace
{

// Adds a date and a time of day into one value: whole days plus a fraction of a day, so 08:00 adds
// a third. With the time left out the result is midnight, which taskListDateTimeText uses to get a
// value that shows no time.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return TDateTime::EncodeDate(y, mo, d) + TDateTime::EncodeTime(h, mi, s);
}

// The tests compare moments through this text, exact to the second, rather than as raw values. Day
// fractions are floating-point sums, so two ways of reaching the same second may differ in the
// last bits. A cleared next start gives an empty text, which the "dropped" rows of
// rescheduleByKind_data expect.
std::string text(TDateTime v)
{
    return v.ToTaskText();
}

// 15 January 2024 is a Monday.
const TDateTime Monday0759 = at(2024, 1, 15, 7, 59, 0);

} // namespace

// QTest::addColumn and QFETCH pass values through QVariant, which must know both types. The macro
// has to stand at global scope, so it can't move into the unnamed namespace above.
Q_DECLARE_METATYPE(TDateTime)
Q_DECLARE_METATYPE(TaskStatus)

// The schedule texts, the dialog's computations and the next start after a run, against a clock
// the test sets.
class TestSchedule : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};

    // Builds a task in memory only. Nothing is saved here, so a file found at FileName later was
    // written by the code under test.
    std::unique_ptr<TMVTask>
    task(const std::string &name, TaskStatus status, const std::string &schedule, TDateTime next)
    {
        auto t = std::make_unique<TMVTask>();
        t->Name = name;
        // The path must be set even though the task isn't saved here: Reschedule and Save write to
        // it.
        t->FileName = App().TasksFolder + "General/" + name + ".mvt";
        t->Status = status;
        t->Schedule = schedule;
        t->NextRun = next;
        return t;
    }

private slots:
    void initTestCase()
    {
        m_ui.setQuiet(true);
        // SetUI is given the address of a member of this object, so cleanupTestCase sets it back
        // to null before the object goes away.
        SetUI(&m_ui);
        // Fixes the formats so the expected texts don't depend on the regional settings of the
        // machine. The schedule texts below show seconds, as in the second format.
        mv::setUserDateTimeFormats(mv::DateTimeFormats{"MM/dd/yyyy", "HH:mm:ss", "HH:mm"});
    }
    void cleanupTestCase()
    {
        mv::setUserDateTimeFormats(std::nullopt);
        SetUI(nullptr);
    }
    // Runs before each data row as well as before each plain test, so the message counts in
    // everyCorrectsItsEdits start from zero on every row.
    void init() { m_ui.messages.clear(); }

    void kindIsTheLeadingKeyword_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<int>("kind");
        // The kinds travel as int, which needs no metatype declaration and prints as a number when
        // a comparison fails.
        QTest::newRow("now") << "Now" << int(mv::ScheduleKind::Now);
        QTest::newRow("once") << "Once at 01/15/2024  09:00:00" << int(mv::ScheduleKind::Once);
        QTest::newRow("every") << "Every 1 hours, 0 mins" << int(mv::ScheduleKind::Every);
        QTest::newRow("daily") << "Daily at 09:00:00" << int(mv::ScheduleKind::Daily);
        QTest::newRow("weekly") << "Weekly every Mon at 08:00:00" << int(mv::ScheduleKind::Weekly);
        // A bare date and time is a usable schedule although its kind is Other:
        // rescheduleByKind_data expects such a text to be kept after a run, just as a "Once" text
        // is.
        QTest::newRow("editor once-off") << "01/15/2024 09:00" << int(mv::ScheduleKind::Other);
        QTest::newRow("letter case counts") << "now" << int(mv::ScheduleKind::Other);
        // The leading blank alone makes this Other, since the keyword is looked for at the very
        // start and nothing is trimmed first.
        QTest::newRow("keyword not first") << " Daily at 09:00:00" << int(mv::ScheduleKind::Other);
        QTest::newRow("empty") << "" << int(mv::ScheduleKind::Other);
    }
    void kindIsTheLeadingKeyword()
    {
        QFETCH(QString, schedule);
        QFETCH(int, kind);
        QCOMPARE(int(mv::scheduleKindOf(schedule.toStdString())), kind);
    }

    // A task is due when its status is Scheduled and either its schedule is exactly "Now" or its
    // next start isn't later than the clock. The rows vary one of these conditions at a time
    // around a clock of 07:59:00.
    void dueRule_data()
    {
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<TDateTime>("next");
        QTest::addColumn<bool>("due");
        // OneSecond is a fraction of a day, so this is 07:59:01, the smallest step by which a
        // start can still lie ahead in these rows.
        const TDateTime soon = Monday0759 + TDateTime(OneSecond);
        QTest::newRow("now, whatever the next start") << TaskStatus::Scheduled << "Now" << soon << true;
        // The next start equals the clock here, and equal counts as due.
        QTest::newRow("next start has come") << TaskStatus::Scheduled << "Daily at 07:59:00" << Monday0759 << true;
        QTest::newRow("next start to come") << TaskStatus::Scheduled << "Daily at 07:59:01" << soon << false;
        // A zero next start lies before any real clock and so counts as come. The "x" in the text
        // does no harm, because the moment is taken from NextRun and not read from the schedule.
        QTest::newRow("no next start") << TaskStatus::Scheduled << "Once at x" << TDateTime() << true;
        QTest::newRow("not scheduled") << TaskStatus::Unscheduled << "Now" << TDateTime() << false;
        QTest::newRow("stopped") << TaskStatus::DownloadStopped << "Every 0 hours, 0 mins" << TDateTime() << false;
        // The start is still one second ahead, so only a match on "Now" could make this task due,
        // and the extra character prevents that match.
        QTest::newRow("Now must be the whole text") << TaskStatus::Scheduled << "Now!" << soon << false;
    }
    void dueRule()
    {
        QFETCH(TaskStatus, status);
        QFETCH(QString, schedule);
        QFETCH(TDateTime, next);
        QFETCH(bool, due);
        TMVTask t;
        t.Status = status;
        t.Schedule = schedule.toStdString();
        t.NextRun = next;
        QCOMPARE(mv::isDue(t, Monday0759), due);
    }

    void atIsTheChosenMomentEvenWhenPast()
    {
        TdlgScheduleModel dlg;
        // FormShow has to come first: it selects the At choice and takes the given clock as the
        // first next run. The tests below then overwrite single fields and call the matching
        // change method.
        dlg.FormShow(Monday0759);
        QCOMPARE(int(dlg.Selected), int(ScheduleChoice::At));
        QCOMPARE(text(dlg.NextRun), text(Monday0759));
        // Five days before the clock. Unlike the daily and weekly kinds, a single start isn't
        // moved forward to a moment still to come.
        dlg.dtAtDate = TDateTime::EncodeDate(2024, 1, 10);
        dlg.dtAtTime = TDateTime::EncodeTime(9, 30, 5);
        // Joins the date and time fields into NextRun and rebuilds the schedule text and both
        // labels from it.
        dlg.AtChange(Monday0759);
        QCOMPARE(text(dlg.NextRun), std::string("01/10/24 09:30:05"));
        // The two blanks between date and time belong to the stored text.
        QCOMPARE(dlg.ScheduleText, std::string("Once at 01/10/2024  09:30:05"));
        QCOMPARE(dlg.lblSchedule, std::string(" Run once at 01/10/2024  09:30:05"));
        QCOMPARE(dlg.lblNextRun, std::string(" Next Run: 01/10/2024  09:30:05"));
        // Stored, it is due at the first check.
        TMVTask t;
        t.Status = TaskStatus::Scheduled;
        t.Schedule = dlg.ScheduleText;
        t.NextRun = dlg.NextRun;
        QVERIFY(mv::isDue(t, Monday0759));
    }

    // Each row gives the two edits as typed, the edits after correction and the interval that
    // results in minutes. Hours are held to 0 to 23 and minutes to 0 to 59, each edit on its own.
    void everyCorrectsItsEdits_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("mins");
        QTest::addColumn<QString>("hoursAfter");
        QTest::addColumn<QString>("minsAfter");
        QTest::addColumn<int>("minutesAhead");
        QTest::newRow("0 and 0 is now") << "0"
                                        << "0"
                                        << "0"
                                        << "0" << 0;
        QTest::newRow("hours above 23") << "30"
                                        << "0"
                                        << "23"
                                        << "0" << 23 * 60;
        // Surplus minutes aren't carried into the hours: 1 hour and 75 minutes becomes 1 hour and
        // 59 minutes, which is 119 minutes and not 135.
        QTest::newRow("minutes of 60 or more") << "1"
                                               << "75"
                                               << "1"
                                               << "59" << 119;
        QTest::newRow("exactly 60 minutes") << "0"
                                            << "60"
                                            << "0"
                                            << "59" << 59;
        QTest::newRow("cleared edits") << ""
                                       << ""
                                       << "0"
                                       << "0" << 0;
        // A text within range isn't rewritten, so the leading zeros stay in the edits and in the
        // schedule text. The interval is 5 * 60 + 7 = 307 minutes.
        QTest::newRow("texts stay as typed") << "05"
                                             << "07"
                                             << "05"
                                             << "07" << 5 * 60 + 7;
        // Text that isn't made of digits counts as 0, and so does a minus sign: "-5" is neither
        // read as 5 nor kept as a negative number.
        QTest::newRow("no number") << "x1"
                                   << "-5"
                                   << "0"
                                   << "0" << 0;
        // The count is too large for a 64-bit integer, yet it must end at the upper limit like any
        // other large number and not wrap round or fall to 0. That leaves 23 * 60 + 1 = 1381
        // minutes.
        QTest::newRow("a huge count") << "99999999999999999999999"
                                      << "1"
                                      << "23"
                                      << "1" << 23 * 60 + 1;
    }
    void everyCorrectsItsEdits()
    {
        QFETCH(QString, hours);
        QFETCH(QString, mins);
        QFETCH(QString, hoursAfter);
        QFETCH(QString, minsAfter);
        QFETCH(int, minutesAhead);
        TdlgScheduleModel dlg;
        dlg.FormShow(Monday0759);
        dlg.edHours = hours.toStdString();
        dlg.edMins = mins.toStdString();
        // Corrects both edits in place before it works out the rest, so the texts checked below
        // are built from the corrected values.
        dlg.EveryChange(Monday0759);
        QCOMPARE(QString::fromStdString(dlg.edHours), hoursAfter);
        QCOMPARE(QString::fromStdString(dlg.edMins), minsAfter);
        // A day has 1440 minutes, so the quotient is the interval as a fraction of a day. For 119
        // minutes the expected next run is 09:58:00.
        QCOMPARE(text(dlg.NextRun), text(TDateTime(Monday0759.Value + minutesAhead / 1440.0)));
        const std::string expected =
            "Every " + hoursAfter.toStdString() + " hours, " + minsAfter.toStdString() + " mins";
        QCOMPARE(dlg.ScheduleText, expected);
        // The first six characters, "Every ", are cut off, because the label has its own
        // lower-case wording in front of the same numbers.
        QCOMPARE(dlg.lblSchedule, " Run every " + expected.substr(6));
        // What the dialog writes, a run's end reads back; no interval at all is no schedule, and
        // OK refuses it.
        int64_t h = -1, m = -1;
        QCOMPARE(mv::readEveryNumbers(dlg.ScheduleText, h, m), minutesAhead > 0);
        // With no interval the numbers aren't looked at, since the reader has already reported
        // failure. Otherwise the starting values of -1 would give -61 if the reader left them
        // alone, which matches no row.
        if (minutesAhead > 0)
            QCOMPARE(h * 60 + m, int64_t(minutesAhead));
        // OK judges the schedule that EveryChange has just worked out, though FormShow had
        // selected At and Select isn't called here. A refusal shows exactly one message and an
        // accepted schedule shows none.
        QCOMPARE(dlg.btnOKClick(), minutesAhead > 0);
        QCOMPARE(m_ui.messages.size(), size_t(minutesAhead > 0 ? 0 : 1));
    }

    // The first start is today if the chosen time hasn't passed, with the exact second still
    // counting as today, and otherwise tomorrow.
    void dailyAtTheExactTimeIsToday_data()
    {
        QTest::addColumn<TDateTime>("now");
        QTest::addColumn<QString>("next");
        QTest::newRow("earlier") << at(2024, 1, 15, 8, 0, 0) << "01/15/24 09:00:00";
        QTest::newRow("exactly") << at(2024, 1, 15, 9, 0, 0) << "01/15/24 09:00:00";
        QTest::newRow("one second later") << at(2024, 1, 15, 9, 0, 1) << "01/16/24 09:00:00";
        // 23:00 is past 09:00, so the start moves on one day, from 31 January into February.
        QTest::newRow("end of the month") << at(2024, 1, 31, 23, 0, 0) << "02/01/24 09:00:00";
    }
    void dailyAtTheExactTimeIsToday()
    {
        QFETCH(TDateTime, now);
        QFETCH(QString, next);
        TdlgScheduleModel dlg;
        dlg.FormShow(now);
        // Only the time of day is set. The date of the next run comes from the clock given to
        // DailyChange.
        dlg.dtDailyAt = TDateTime::EncodeTime(9, 0, 0);
        dlg.DailyChange(now);
        QCOMPARE(QString::fromStdString(text(dlg.NextRun)), next);
        QCOMPARE(dlg.ScheduleText, std::string("Daily at 09:00:00"));
        QCOMPARE(dlg.lblSchedule, std::string(" Run daily at 09:00:00"));
    }

    // The start is the nearest checked day whose time hasn't passed, today included. The list of
    // names runs from Monday to Sunday, whichever day comes up first.
    void weeklyFirstStartAndDayList_data()
    {
        QTest::addColumn<TDateTime>("now");
        QTest::addColumn<QString>("days"); // checked boxes, Mon..Sun as 0/1
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("next");
        QTest::newRow("Monday before the time") << Monday0759 << "1000000"
                                                << "Mon"
                                                << "01/15/24 08:00:00";
        // One second past the time on the only checked day, so the search goes a full week on,
        // from the 15th to the 22nd.
        QTest::newRow("Monday after the time") << at(2024, 1, 15, 8, 0, 1) << "1000000"
                                               << "Mon"
                                               << "01/22/24 08:00:00";
        // The clock is Tuesday the 16th. Sunday the 21st comes before Monday the 22nd, so the
        // start falls on the day that stands last in the list.
        QTest::newRow("Sunday and Monday") << at(2024, 1, 16, 9, 0, 0) << "1000001"
                                           << "Mon, Sun"
                                           << "01/21/24 08:00:00";
        QTest::newRow("Mon, Wed and Sun") << Monday0759 << "1010001"
                                          << "Mon, Wed, Sun"
                                          << "01/15/24 08:00:00";
        QTest::newRow("exactly now") << at(2024, 1, 18, 8, 0, 0) << "0001000"
                                     << "Thu"
                                     << "01/18/24 08:00:00";
    }
    void weeklyFirstStartAndDayList()
    {
        QFETCH(TDateTime, now);
        QFETCH(QString, days);
        QFETCH(QString, list);
        QFETCH(QString, next);
        TdlgScheduleModel dlg;
        dlg.FormShow(now);
        dlg.dtWeeklyAt = TDateTime::EncodeTime(8, 0, 0);
        // Box 0 is Monday here. The flags of weeklySearch and weeklyDayFlags begin with Sunday
        // instead, so an index can't be passed from one to the other unchanged.
        for (int d = 0; d < 7; ++d)
            dlg.cbDays[size_t(d)] = days[d] == QLatin1Char('1');
        dlg.WeeklyChange(now);
        QCOMPARE(QString::fromStdString(dlg.WeekDayList), list);
        QCOMPARE(QString::fromStdString(dlg.ScheduleText),
                 QStringLiteral("Weekly every ") + list + QStringLiteral(" at 08:00:00"));
        QCOMPARE(QString::fromStdString(dlg.lblSchedule),
                 QStringLiteral(" Run every ") + list + QStringLiteral(" of every week at 08:00:00"));
        QCOMPARE(QString::fromStdString(text(dlg.NextRun)), next);
        QVERIFY(dlg.btnOKClick());
        QVERIFY(m_ui.messages.empty());
    }

    // With no box checked there is no day to search for. WeeklyChange leaves the earlier next run
    // alone, and the refusal comes only when OK is pressed.
    void weeklyWithoutDayIsRefused()
    {
        TdlgScheduleModel dlg;
        dlg.FormShow(Monday0759);
        const TDateTime before = dlg.NextRun;
        dlg.WeeklyChange(Monday0759);
        QCOMPARE(dlg.WeekDayList, std::string());
        QCOMPARE(text(dlg.NextRun), text(before)); // kept
        QVERIFY(!dlg.btnOKClick());
        QCOMPARE(m_ui.messages.size(), size_t(1));
        QCOMPARE(m_ui.messages[0].text, std::string("A least one day must be selected for a weekly schedule."));
        QCOMPARE(int(m_ui.messages[0].type), int(TMsgDlgType::mtWarning));
        // Another kind is fine with no day checked.
        dlg.Select(ScheduleChoice::At, Monday0759);
        QVERIFY(dlg.btnOKClick());
    }

    // "next" is the start that led to the run, "now" the moment the run ended. The other columns
    // hold what Reschedule returns and the state it leaves: a recurring kind gets a new start and
    // is Scheduled, while a single or unusable one stays TaskComplete.
    void rescheduleByKind_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<TDateTime>("next");
        QTest::addColumn<TDateTime>("now");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("scheduleAfter");
        QTest::addColumn<QString>("nextAfter");
        QTest::addColumn<int>("statusAfter");
        const int complete = int(TaskStatus::TaskComplete), scheduled = int(TaskStatus::Scheduled);
        const TDateTime monday0800 = at(2024, 1, 15, 8, 0, 0);
        // Left in place, "Now" would be due again as soon as the task was scheduled, so both the
        // text and the next start are cleared.
        QTest::newRow("Now is dropped") << "Now" << monday0800 << Monday0759 << true << ""
                                        << "" << complete;
        // Nothing is changed, so the past start stays readable in the task. The status
        // TaskComplete is what keeps it from being due again.
        QTest::newRow("Once is kept") << "Once at 01/15/2024  08:00:00" << monday0800 << at(2024, 1, 15, 9, 0, 0)
                                      << false << "Once at 01/15/2024  08:00:00"
                                      << "01/15/24 08:00:00" << complete;
        QTest::newRow("editor once-off is kept")
            << "01/15/2024 08:00" << monday0800 << at(2024, 1, 15, 9, 0, 0) << false << "01/15/2024 08:00"
            << "01/15/24 08:00:00" << complete;
        // Counted from the end of the run: 09:00 plus 5:30 is 14:30. Counting from the start at
        // 08:00 would give 13:30. The leading zero in "05" is accepted and kept.
        QTest::newRow("Every counts from the end")
            << "Every 05 hours, 30 mins" << monday0800 << at(2024, 1, 15, 9, 0, 0) << true << "Every 05 hours, 30 mins"
            << "01/15/24 14:30:00" << scheduled;
        // It would start again the moment it ended, for ever.
        QTest::newRow("Every 0 and 0 is dropped")
            << "Every 0 hours, 0 mins" << monday0800 << at(2024, 1, 15, 9, 0, 0) << true << ""
            << "" << complete;
        // Hours that can't be read make the whole interval unusable. The valid 5 minutes aren't
        // used alone.
        QTest::newRow("Every without numbers is dropped")
            << "Every x hours, 5 mins" << monday0800 << at(2024, 1, 15, 9, 0, 0) << true << ""
            << "" << complete;
        QTest::newRow("Every with a sign is dropped")
            << "Every -2 hours, 5 mins" << monday0800 << at(2024, 1, 15, 9, 0, 0) << true << ""
            << "" << complete;
        // Missed days aren't made up one by one: from the 12th the start goes straight to the
        // first 08:00 after the clock, which is still to come on the 15th.
        QTest::newRow("Daily three days back") << "Daily at 08:00:00" << at(2024, 1, 12, 8, 0, 0)
                                               << at(2024, 1, 15, 7, 0, 0) << true << "Daily at 08:00:00"
                                               << "01/15/24 08:00:00" << scheduled;
        QTest::newRow("Daily three days back, time passed") << "Daily at 08:00:00" << at(2024, 1, 12, 8, 0, 0)
                                                            << at(2024, 1, 15, 8, 0, 1) << true << "Daily at 08:00:00"
                                                            << "01/16/24 08:00:00" << scheduled;
        // The time of day is carried over from the previous next start and not read from the text.
        // A zero start has no time of day, so the result is midnight of the next day and not
        // 08:00.
        QTest::newRow("Daily never run") << "Daily at 08:00:00" << TDateTime() << at(2024, 1, 15, 8, 0, 1) << true
                                         << "Daily at 08:00:00"
                                         << "01/16/24 00:00:00" << scheduled;
        // The run ended at 09:00 on Monday, so Monday 08:00 has passed and Thursday the 18th is
        // the next named day.
        QTest::newRow("Weekly Mon, Thu to Thursday")
            << "Weekly every Mon, Thu at 08:00:00" << monday0800 << at(2024, 1, 15, 9, 0, 0) << true
            << "Weekly every Mon, Thu at 08:00:00"
            << "01/18/24 08:00:00" << scheduled;
        // The search begins at Monday the 15th but must end after the clock. Thursday the 18th at
        // 08:00 is an hour past, so it passes over that day too and stops at Monday the 22nd.
        QTest::newRow("Weekly Mon, Thu to next Monday")
            << "Weekly every Mon, Thu at 08:00:00" << monday0800 << at(2024, 1, 18, 9, 0, 0) << true
            << "Weekly every Mon, Thu at 08:00:00"
            << "01/22/24 08:00:00" << scheduled;
        QTest::newRow("Weekly naming no day is dropped")
            << "Weekly every  at 08:00:00" << monday0800 << at(2024, 1, 18, 9, 0, 0) << true << ""
            << "" << complete;
        // More than 23 years lie between the two moments. The search must still reach the first
        // Saturday after the clock, so it can't give up after a fixed small number of weeks.
        QTest::newRow("Weekly years behind") << "Weekly every Sat at 08:00:00" << at(2001, 1, 1, 8, 0, 0)
                                             << at(2024, 1, 15, 9, 0, 0) << true << "Weekly every Sat at 08:00:00"
                                             << "01/20/24 08:00:00" << scheduled;
    }
    void rescheduleByKind()
    {
        QFETCH(QString, schedule);
        QFETCH(TDateTime, next);
        QFETCH(TDateTime, now);
        QFETCH(bool, changed);
        QFETCH(QString, scheduleAfter);
        QFETCH(QString, nextAfter);
        QFETCH(int, statusAfter);
        // The task begins as TaskComplete, so a status of Scheduled afterwards can only have been
        // set by Reschedule.
        auto t = task("resched", TaskStatus::TaskComplete, schedule.toStdString(), next);
        // All rows use the same file name. Without this a file saved by an earlier row would look
        // like a save by this one.
        mv::deleteFile(t->FileName);
        QCOMPARE(Reschedule(t.get(), now), changed);
        QCOMPARE(QString::fromStdString(t->Schedule), scheduleAfter);
        QCOMPARE(QString::fromStdString(text(t->NextRun)), nextAfter);
        QCOMPARE(int(t->Status), statusAfter);
        // Saved exactly when something changed.
        QCOMPARE(mv::fileExists(t->FileName), changed);
        // Reads the file into a second task, to show that schedule, next start and status reached
        // the disk and not just the object in memory.
        if (changed) {
            TMVTask back;
            back.FileName = t->FileName;
            back.Load();
            QCOMPARE(QString::fromStdString(back.Schedule), scheduleAfter);
            QCOMPARE(QString::fromStdString(text(back.NextRun)), nextAfter);
            QCOMPARE(int(back.Status), statusAfter);
        }
    }

    void stoppedRecurringTaskIsScheduledThenStopped()
    {
        // The run's end reschedules first (the task is still downloading), run control then sets
        // the stop status: the following start is kept, the task waits to be scheduled anew.
        auto t = task("stopped", TaskStatus::Downloading, "Every 1 hours, 0 mins", at(2024, 1, 15, 8, 0, 0));
        // The new start is 08:30 plus one hour, though the run was due at 08:00.
        QVERIFY(Reschedule(t.get(), at(2024, 1, 15, 8, 30, 0)));
        QCOMPARE(int(t->Status), int(TaskStatus::Scheduled));
        t->Status = TaskStatus::DownloadStopped;
        QVERIFY(t->Save().ok());
        QCOMPARE(text(t->NextRun), std::string("01/15/24 09:30:00"));
        // At 10:00 the kept start of 09:30 has passed, so it is the status alone that holds the
        // task back.
        QVERIFY(!mv::isDue(*t, at(2024, 1, 15, 10, 0, 0)));
        // Once saved as stopped the task isn't among the active tasks, and -1 stands for not
        // found.
        QCOMPARE(App().IndexOfActiveTask(t->FileName), -1);
    }

    void weeklySearchEnds()
    {
        const std::array<bool, 7> none{};
        // Without any day set no date could ever match, so the search has to return an empty
        // result instead of running on.
        QVERIFY(!mv::weeklySearch(Monday0759, none, Monday0759).has_value());
        std::array<bool, 7> sunday{};
        // Flag 0 is Sunday, one less than the number DayOfWeek returns, as the check for 1 below
        // shows.
        sunday[0] = true;
        const auto next = mv::weeklySearch(Monday0759, sunday, Monday0759);
        QVERIFY(next.has_value());
        // The time of day, 07:59, is kept while the date moves from Monday the 15th to Sunday the
        // 21st.
        QCOMPARE(text(*next), std::string("01/21/24 07:59:00"));
        QCOMPARE(next->DayOfWeek(), 1);
    }

    void dayFlagsFromAnywhereInTheText()
    {
        // The text names Monday first, but the flags are ordered from Sunday, so Sunday and Monday
        // fill the first two places.
        const auto flags = mv::weeklyDayFlags("Weekly every Mon, Sun at 08:00:00");
        const std::array<bool, 7> expected = {true, true, false, false, false, false, false};
        QVERIFY(flags == expected);
        QVERIFY(!mv::weeklyDayFlags("Weekly every mon at 08:00:00")[1]); // letter case counts
    }

    void taskListDateTimeText()
    {
        // A zero value means no date is set and gives an empty text, not the calendar's first day.
        QCOMPARE(mv::dateTimeText(TDateTime()), std::string());
        QCOMPARE(mv::dateTimeText(at(2024, 1, 15)), std::string("01/15/2024")); // midnight: no time
        // One second past midnight is enough to bring the time back, written with seconds.
        QCOMPARE(mv::dateTimeText(at(2024, 1, 15, 0, 0, 1)), std::string("01/15/2024 00:00:01"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc file has to be included after it.
// Without that the meta-object code is missing at link time.
MOVREL_TEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
