// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVClasses.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"
#include "scheduling/MVdlgRunTaskModel.h"
#include "tests/fixtures/TestHome.h"

// Checks how a task's fields become the text of its list row, its hint, its state image and
// colour, and the choices of the run dialog. Each test fills a TMVTask in memory and compares what
// TMVTaskList or TdlgRunTaskModel makes of it. Two tests are table driven: Qt Test calls the slot
// ending in _data first, then runs the slot of the same name once per row. The metatype
// declaration lets those tables carry a TaskStatus. The date formats set before the first test
// hold until the cleanup slot, and the row test depends on them.
Q_DECLARE_METATYPE(TaskStatus)

// What a task list row and the run dialog show of a task.
class TestTaskRows : public QObject
{
    Q_OBJECT

private slots:
    // Fixed formats keep the expected date strings independent of the settings of the machine the
    // test runs on.
    void initTestCase() { mv::setUserDateTimeFormats(mv::DateTimeFormats{"MM/dd/yyyy", "HH:mm:ss", "HH:mm"}); }
    void cleanupTestCase() { mv::setUserDateTimeFormats(std::nullopt); }

    void rowValuesAndHint()
    {
        TMVTask t;
        t.Name = "site";
        t.StartPageTitle = "Welcome";
        t.Status = TaskStatus::Scheduled;
        t.Schedule = "Daily at 09:00:00";
        // Date and time parts add up to one value. NextRun below has no time part, and its column
        // is expected to show the date alone.
        t.LastRun = TDateTime::EncodeDate(2024, 1, 15) + TDateTime::EncodeTime(8, 5, 9);
        t.NextRun = TDateTime::EncodeDate(2024, 1, 16);
        t.PagesSaved = 12;
        t.TotalPages = 20;
        t.ResourcesSaved = 7;
        t.TotalResources = 9;
        t.PageErrors = 2;
        t.ResourceErrors = 1;
        t.URL = "http://www.site.test/";
        t.Destination = "/data/site";
        t.Profile.Name = "Custom";
        // The order here is the column order. The ninth value adds both error counts: 2 + 1 = 3.
        const std::array<std::string, 12> expected = {"site",
                                                      "Welcome",
                                                      "Scheduled",
                                                      "Daily at 09:00:00",
                                                      "01/15/2024 08:05:09",
                                                      "01/16/2024",
                                                      "12/20",
                                                      "7/9",
                                                      "3",
                                                      "http://www.site.test/",
                                                      "/data/site",
                                                      "Custom"};
        // A failure here says only that the arrays differ, not which column does.
        QVERIFY(TMVTaskList::RowColumns(t) == expected);
        // Elapsed has not been set yet, so the hint ends after the destination.
        QCOMPARE(TMVTaskList::TaskHint(t),
                 std::string("Task Name: site\nURL: http://www.site.test/\nDestination: /data/site"));
        // A set elapsed time adds the statistics. Downloaded is saved less errors: 12 - 2 = 10
        // pages and 7 - 1 = 6 resources; the totals 20 and 9 do not appear.
        t.Elapsed = TDateTime::EncodeTime(1, 2, 3);
        QCOMPARE(TMVTaskList::TaskHint(t),
                 std::string("Task Name: site\nURL: http://www.site.test/\nDestination: /data/site\n\n\n"
                             "Elapsed Time: 1 Hrs 2 Min 3 Sec\n\nPages:\n    10 downloaded\n    2 not found\n\n"
                             "Resources:\n    6 downloaded\n    1 not found"));
    }

    void stateImageAndColour_data()
    {
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<int>("image");
        // Column types must match the row values and the QFETCH types exactly, hence the u suffix
        // on the colours.
        QTest::addColumn<uint>("colour");
        QTest::addColumn<QString>("hint");
        QTest::newRow("unscheduled") << TaskStatus::Unscheduled << 0 << 0x808080u << "Run";
        QTest::newRow("scheduled") << TaskStatus::Scheduled << 2 << 0x808080u << "Scheduled";
        QTest::newRow("downloading") << TaskStatus::Downloading << 1 << 0x008080u << "Stop";
        QTest::newRow("incomplete") << TaskStatus::Incomplete << 0 << 0x808080u << "Run";
        QTest::newRow("download complete") << TaskStatus::DownloadComplete << 0 << 0x800000u << "Run";
        QTest::newRow("task complete") << TaskStatus::TaskComplete << 0 << 0x800000u << "Run";
        QTest::newRow("deleted") << TaskStatus::Deleted << 0 << 0x800000u << "Run";
    }
    void stateImageAndColour()
    {
        QFETCH(TaskStatus, status);
        QFETCH(int, image);
        QFETCH(uint, colour);
        QFETCH(QString, hint);
        TMVTask t;
        t.Status = status;
        QCOMPARE(TMVTaskList::StateImageOf(t), image);
        QCOMPARE(uint(TMVTaskList::RowColorOf(t)), colour);
        // The hint is looked up by image number, not by status, so rows that share an image must
        // expect the same hint.
        QCOMPARE(QString::fromStdString(TMVTaskList::StateImageHint(image)), hint);
    }

    void runDialogFollowsTheLastResult_data()
    {
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("canUpdate");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("recovery");
        // Three errors, yet no recovery: an error count alone does not enable it while the task is
        // incomplete.
        QTest::newRow("incomplete") << TaskStatus::Incomplete << 3 << true
                                    << "This task was previously run but is incomplete.  Do you want to:" << false;
        QTest::newRow("complete with errors")
            << TaskStatus::TaskComplete << 2 << true
            << "This task has run to completion but contains some URL's. which failed to download.  Do you want to:"
            << true;
        QTest::newRow("zipped cleanly") << TaskStatus::Zipped << 0 << false
                                        << "This task has successfully run to completion.  Do you want to:" << false;
    }
    void runDialogFollowsTheLastResult()
    {
        QFETCH(TaskStatus, status);
        QFETCH(int, errors);
        QFETCH(bool, canUpdate);
        QFETCH(QString, question);
        QFETCH(bool, recovery);
        TMVTask t;
        t.Name = "x";
        t.Status = status;
        // Page errors stay unset, so resource errors alone must be enough to offer recovery.
        t.ResourceErrors = errors;
        t.CanUpdate = canUpdate;
        t.Server = "Apache/1.3";
        TdlgRunTaskModel dialog;
        // The task must be filled in before this call, which sets up the dialog from it.
        dialog.FormShow(t);
        QCOMPARE(QString::fromStdString(dialog.Label1), question);
        QCOMPARE(dialog.rbSmartRecoveryEnabled, recovery);
        QCOMPARE(dialog.rbSmartUpdateEnabled, canUpdate);
        QVERIFY(dialog.rbRerunEnabled && dialog.rbResumeEnabled);
        QCOMPARE(dialog.lblServerSupport,
                 canUpdate ? std::string()
                           : std::string("This website resides on a Apache/1.3 Web server which does not support "
                                         "Smart Update."));
        // Checked before any click, since clicks change the selection.
        QCOMPARE(int(dialog.Selected), int(TdlgRunTaskModel::Choice::Resume));
        // Click reports whether the choice was accepted, so it must refuse recovery in the rows
        // where that is disabled.
        QCOMPARE(dialog.Click(TdlgRunTaskModel::Choice::SmartRecovery), recovery);
        QVERIFY(dialog.Click(TdlgRunTaskModel::Choice::Restart));
        QCOMPARE(dialog.lblDesc, std::string("Reruns the task again from the start."));
        QCOMPARE(int(TdlgRunTaskModel::RunModeOf(dialog.Selected)), int(RunMode::Rerun));
    }
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
MOVREL_TEST_MAIN(TestTaskRows)
#include "tst_taskrows.moc"
