// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QDir>
#include <QSignalSpy>

#include "core/MVClasses.h"
#include "core/MVRunFolders.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"
#include "tests/fixtures/TestHome.h"

// Drives the task list against real task files in a test home and compares three things: the rows
// shown, the entries held by App(), and what is on disk. A test typically writes files with
// writeTask, calls restart so that App() is built from them, creates a TMVTaskList, then lists a
// category or loads the active tasks before it touches rows. App() and the installed user
// interface are shared by the tests, so init renews both the home and the settings object before
// each one. Files are read back through separate objects, so a change made only in memory cannot
// pass as a saved one.
Q_DECLARE_METATYPE(TaskStatus)

namespace
{

// The tests fill this by position, so the order of the fields matters: category, name, status,
// schedule, next run. An empty {} for the last one gives a default TDateTime.
struct TaskFile {
    std::string category, name;
    TaskStatus status = TaskStatus::Unscheduled;
    std::string schedule;
    TDateTime next;
};

// Writes a task file as an earlier session left it; returns its path.
std::string writeTask(const TaskFile &s)
{
    TMVTask t;
    t.Name = s.name;
    // The category is the folder below TasksFolder and the name is the file name: "General" and
    // "alpha" give TasksFolder + "General/alpha.mvt". Tests that spell such a path out themselves
    // rely on this form.
    t.FileName = App().TasksFolder + s.category + "/" + s.name + ".mvt";
    t.URL = "http://www." + s.name + ".test/docs/page.htm";
    t.Destination = mv::test::home().path() + "out/" + s.name;
    t.IntranetMode = true;
    t.Profile.Name = "Custom";
    t.Status = s.status;
    t.Schedule = s.schedule;
    t.NextRun = s.next;
    // qFatal ends the whole test program. Going on without the file would make later checks fail
    // for a reason that has nothing to do with the list.
    if (!t.Save())
        qFatal("cannot write %s", t.FileName.c_str());
    return t.FileName;
}

// Replaces the whole list file, one path per line with CR LF ends. Order and duplicates are kept
// as given, and a path need not exist, which lets a test describe a damaged or outdated list.
void writeActiveTasksFile(const std::vector<std::string> &paths)
{
    std::string text;
    for (const std::string &p : paths)
        text += p + "\r\n";
    if (!mv::writeFileAtomic(App().TasksFolder + "ActiveTasks.lst", text))
        qFatal("cannot write ActiveTasks.lst");
}

// Gives a new object filled from the file, never the one a list holds. Comparing with it therefore
// proves that a change was saved.
std::unique_ptr<TMVTask> loaded(const std::string &path)
{
    auto t = std::make_unique<TMVTask>();
    t->FileName = path;
    t->Load();
    return t;
}

// The names come in row order, so a comparison with an expected vector checks sorting as well as
// content. Column 0 is the task's name.
std::vector<std::string> rowNames(const TMVTaskList &list)
{
    std::vector<std::string> names;
    for (const TTaskRow &row : list.Rows())
        names.push_back(row.Columns[0]);
    return names;
}

// These are the entries in memory, in their order. App().LoadActiveTaskPaths() is compared
// separately where the stored list matters too.
std::vector<std::string> activePaths()
{
    std::vector<std::string> paths;
    for (const auto &e : App().ActiveTasks)
        paths.push_back(e.path);
    return paths;
}

} // namespace

// The task list without widgets: its views, the task objects behind them, the row values and the
// commands.
class TestTaskList : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};

    // A program start on the files written so far: the settings object is made anew.
    static void restart() { ResetApp(); }

private slots:
    // The date and time formats are fixed here because row texts are compared literally, such as
    // "01/15/2024 09:00:00" in scheduleAndUnschedule. With the formats of the machine that check
    // would depend on its locale.
    void initTestCase()
    {
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        mv::setUserDateTimeFormats(mv::DateTimeFormats{"MM/dd/yyyy", "HH:mm:ss", "HH:mm"});
    }
    // Undoes the process-wide settings of initTestCase. The interface pointer must be cleared
    // because m_ui is a member of this object and goes away with it.
    void cleanupTestCase()
    {
        mv::setUserDateTimeFormats(std::nullopt);
        SetUI(nullptr);
    }
    // The home is renewed before ResetApp, so the new settings object starts on the fresh home.
    // Assume-yes goes back to false because deleteMovesTheFilesToTheTrash turns it on, and a later
    // question would otherwise be answered Yes.
    void init()
    {
        mv::test::home().renew();
        ResetApp();
        m_ui.messages.clear();
        m_ui.clipboard.clear();
        m_ui.setAssumeYes(false);
    }

    // Start-up recovery, with one entry for each case. The list b, a, d, b, gone, c becomes a, c:
    // b was downloading and is listed twice, d was stopped, and gone has no file.
    void crashedRunComesBackIncompleteAndEveryEntryLoads()
    {
        const std::string a = writeTask({"General", "alpha", TaskStatus::Scheduled, "Daily at 09:00:00", {}});
        const std::string b = writeTask({"Other", "bravo", TaskStatus::Downloading, "Now", {}});
        const std::string c = writeTask({"Other", "charlie", TaskStatus::Scheduled, "Now", {}});
        const std::string d = writeTask({"General", "delta", TaskStatus::DownloadStopped, "Every 1 hours, 0 mins", {}});
        const std::string gone = App().TasksFolder + "General/gone.mvt";
        // Written after the tasks, so that this order, the duplicate and the missing path are what
        // the restarted program reads, whatever saving the tasks did to the list.
        writeActiveTasksFile({b, a, d, b, gone, c});
        restart();

        TMVTaskList list;
        list.LoadActiveTasks();
        // The crashed run and the stopped one left the list; the others kept their places.
        QCOMPARE(activePaths(), (std::vector<std::string>{a, c}));
        for (const auto &e : App().ActiveTasks)
            QVERIFY(e.task != nullptr);
        // Recovery also changes the task file: the interrupted run becomes Incomplete and loses
        // its "Now" schedule, so it does not start again by itself.
        const auto bravo = loaded(b);
        QCOMPARE(int(bravo->Status), int(TaskStatus::Incomplete));
        QCOMPARE(bravo->Schedule, std::string());
        QCOMPARE(int(loaded(d)->Status), int(TaskStatus::Incomplete));
        QCOMPARE(int(loaded(a)->Status), int(TaskStatus::Scheduled));
        // The cleaned list must be on disk as well, or the next start would meet the dropped
        // entries again.
        QCOMPARE(App().LoadActiveTaskPaths(), (std::vector<std::string>{a, c}));
        QVERIFY(!mv::fileExists(gone)); // a missing task is not made up

        list.ShowActiveTasks();
        QCOMPARE(rowNames(list), (std::vector<std::string>{"alpha", "charlie"}));
    }

    void readingActiveTasksWithoutRecoveryChangesNothing()
    {
        const std::string a = writeTask({"General", "alpha", TaskStatus::Downloading, "Now", {}});
        restart();
        TMVTaskList list;
        // False switches recovery off: the downloading task keeps its status and its entry, where
        // the default call in the test above turns it Incomplete and drops it.
        list.LoadActiveTasks(false);
        QCOMPARE(activePaths(), (std::vector<std::string>{a}));
        QCOMPARE(int(loaded(a)->Status), int(TaskStatus::Downloading));
        // The busy check goes through the listed rows and App().ActiveTask, not through the loaded
        // entries. The same task is found once ShowActiveTasks has made a row of it.
        QVERIFY(list.FindBusyTask() == nullptr); // not listed yet
        list.ShowActiveTasks();
        QVERIFY(list.AnyTaskBusy());
    }

    // Listing a category writes to task files: DownloadStopped and DownloadComplete are saved as
    // Incomplete. Downloading and TaskComplete stay as they are, and the task in "Other" does not
    // appear.
    void listingCategoryTurnsStoppedAndCompleteIncomplete()
    {
        writeTask({"General", "b-stopped", TaskStatus::DownloadStopped, "", {}});
        writeTask({"General", "A-complete", TaskStatus::DownloadComplete, "", {}});
        const std::string c = writeTask({"General", "c-running", TaskStatus::Downloading, "Now", {}});
        const std::string d = writeTask({"General", "d-done", TaskStatus::TaskComplete, "", {}});
        writeTask({"Other", "elsewhere", TaskStatus::Unscheduled, "", {}});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        QCOMPARE(rowNames(list), (std::vector<std::string>{"A-complete", "b-stopped", "c-running", "d-done"}));
        QCOMPARE(list.Rows()[0].Columns[2], std::string("Incomplete"));
        QCOMPARE(list.Rows()[1].Columns[2], std::string("Incomplete"));
        QCOMPARE(int(loaded(App().TasksFolder + "General/b-stopped.mvt")->Status), int(TaskStatus::Incomplete));
        QCOMPARE(int(loaded(App().TasksFolder + "General/A-complete.mvt")->Status), int(TaskStatus::Incomplete));
        QCOMPARE(int(loaded(c)->Status), int(TaskStatus::Downloading));
        QCOMPARE(int(loaded(d)->Status), int(TaskStatus::TaskComplete));
        QCOMPARE(ReadSetting(SettingsKey, "Last Category", std::string()), std::string("General"));

        // A category without a folder empties the rows; those of the category shown before must
        // not remain.
        list.cmbCategoryChange("Missing");
        QVERIFY(list.Rows().empty());
    }

    void categoryBox()
    {
        for (const char *folder : {"General", "zeta", "Alpha"})
            QVERIFY(mv::forceDirectories(App().TasksFolder + folder));
        writeTask({"zeta", "one", TaskStatus::Scheduled, "Now", {}});
        writeTask({"Alpha", "two", TaskStatus::Scheduled, "Now", {}});
        writeTask({"Alpha", "three", TaskStatus::Unscheduled, "", {}});
        restart();
        TMVTaskList list;
        list.CategoryText = "typed";
        // The box gets "Active Tasks" first and then the folder names in sorted order. Refilling
        // it leaves the text typed by the user alone.
        list.FillCategories();
        QCOMPARE(list.Categories, (std::vector<std::string>{"Active Tasks", "Alpha", "General", "zeta"}));
        QCOMPARE(list.CategoryText, std::string("typed"));

        // No category has been stored yet in this fresh home, so the text falls back to "General".
        // That folder exists but is empty, hence no rows.
        list.FormShow(); // the last category, and the active tasks behind it
        QCOMPARE(list.CategoryText, std::string("General"));
        QVERIFY(list.Rows().empty());
        list.cmbCategoryChange("Alpha");
        QCOMPARE(rowNames(list), (std::vector<std::string>{"three", "two"}));
        // The active view collects "one" from zeta and "two" from Alpha, and leaves out the
        // unscheduled "three". Choosing it does not overwrite the stored last category, which
        // stays "Alpha".
        list.cmbCategoryChange(ActiveTasksCategory);
        QCOMPARE(rowNames(list), (std::vector<std::string>{"one", "two"}));
        QCOMPARE(ReadSetting(SettingsKey, "Last Category", std::string()), std::string("Alpha"));
        // An empty text stores "General" and lists nothing new.
        QSignalSpy resets(&list, &TMVTaskList::rowsReset);
        list.cmbCategoryChange("");
        QCOMPARE(resets.count(), 0);
        QCOMPARE(rowNames(list), (std::vector<std::string>{"one", "two"}));
        QCOMPARE(ReadSetting(SettingsKey, "Last Category", std::string()), std::string("General"));
        // A name that leads out of the Tasks folder lists nothing and is not kept.
        list.cmbCategoryChange("../Alpha");
        QVERIFY(list.Rows().empty());
        QCOMPARE(ReadSetting(SettingsKey, "Last Category", std::string()), std::string("General"));
    }

    // Two views of one file must share one object. With a copy in each view, unscheduling in one
    // would leave the other holding a task that is still scheduled and could be started.
    void oneObjectPerTaskFileAcrossViews()
    {
        const std::string path = writeTask({"General", "shared", TaskStatus::Scheduled, "Now", {}});
        restart();
        TMVTaskList list;
        list.LoadActiveTasks();
        list.ShowActiveTasks();
        TMVTask *inActive = list.TaskAt(0);
        QVERIFY(inActive != nullptr);
        list.cmbCategoryChange("General");
        // The pointers themselves are compared: equal names or statuses would not show that the
        // object is the same.
        QCOMPARE(list.TaskAt(0), inActive);
        // A change through one view is the other's: unscheduling in the category view leaves
        // nothing scheduled in the active tasks.
        list.SelectOnly(inActive);
        list.pmiUnscheduleClick();
        QCOMPARE(App().IndexOfActiveTask(path), -1);
        list.cmbCategoryChange(ActiveTasksCategory);
        QVERIFY(list.Rows().empty());
        QVERIFY(list.FindDueTask(TDateTime::Now()) == nullptr);
    }

    // Each row gives the expected state of six commands as a string of 1 and 0, in the order named
    // beside the column. "000010" for a scheduled task means that only Unschedule is offered among
    // them; DownloadComplete and Deleted allow none of the six.
    void commandsFollowTheSelectedTask_data()
    {
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<QString>("enabled"); // Run Schedule Delete Edit Unschedule Stop
        QTest::newRow("unscheduled") << TaskStatus::Unscheduled << "111100";
        QTest::newRow("scheduled") << TaskStatus::Scheduled << "000010";
        QTest::newRow("downloading") << TaskStatus::Downloading << "000001";
        QTest::newRow("stopped") << TaskStatus::DownloadStopped << "111100";
        QTest::newRow("incomplete") << TaskStatus::Incomplete << "111100";
        QTest::newRow("download complete") << TaskStatus::DownloadComplete << "000000";
        QTest::newRow("zipped") << TaskStatus::Zipped << "111100";
        QTest::newRow("task complete") << TaskStatus::TaskComplete << "111100";
        QTest::newRow("deleted") << TaskStatus::Deleted << "000000";
    }
    void commandsFollowTheSelectedTask()
    {
        QFETCH(TaskStatus, status);
        QFETCH(QString, enabled);
        writeTask({"General", "t", status, "", {}});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        QCOMPARE(list.UpdateCommands().Browse, false); // nothing selected
        list.TaskAt(0)->Status = status;               // listing makes some statuses "Incomplete"
        list.SetSelected(0, true);
        const TTaskCommands c = list.UpdateCommands();
        // QString::number turns each bool into "1" or "0", so the six flags form one string in the
        // column's order, and a failure shows all of them at once.
        const QString got = QString::number(c.Run) + QString::number(c.Schedule) + QString::number(c.Delete)
                            + QString::number(c.Edit) + QString::number(c.Unschedule) + QString::number(c.Stop);
        QCOMPARE(got, enabled);
        // These four need a selected task but do not depend on its status, so they are expected
        // for every data row.
        QVERIFY(c.Explore && c.Browse && c.CopyStartURL && c.CopyStartURLLocal);
        QVERIFY(!list.UpdateCommands(true).Explore); // not while a run animates
    }

    void runAsksOnlyWhenAnEarlierRunLeftAList()
    {
        const std::string fresh = writeTask({"General", "fresh", TaskStatus::Unscheduled, "", {}});
        const std::string ran = writeTask({"General", "ran", TaskStatus::TaskComplete, "", {}});
        // This file beside the task is what makes RunTask ask; "fresh" has none and is scheduled
        // without a question. The literal is split before the 0 because a hex escape takes in
        // every hex digit that follows, so the two parts joined would read as one longer escape.
        QVERIFY(mv::writeFileAtomic(App().TasksFolder + "General/ran.dwn",
                                    "http://www.ran.test/\r\n5\xC2\xB6\xC2\xB6HTML\xC2\xB6\xC2\xB6"
                                    "0\xC2\xB6\xC2\xB6\xC2\xB6\xC2\xB6\xC2\xB6\xC2\xB6\xC2\xB6\r\n")
                    .ok());
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        int asked = 0;
        TRunDialogAnswer answer;
        std::string caption, question;
        // The answer is captured by reference, so assigning to it later changes what the next
        // question returns. Left as constructed, it means Cancel.
        list.OnAskRunMode = [&](TMVTask &, const TdlgRunTaskModel &dialog) {
            ++asked;
            caption = dialog.Caption;
            question = dialog.Label1;
            return answer;
        };
        TMVTask *freshTask = list.TaskAt(0);
        TMVTask *ranTask = list.TaskAt(1);
        QVERIFY(list.RunTask(freshTask));
        QCOMPARE(asked, 0);
        QCOMPARE(loaded(fresh)->Schedule, std::string("Now"));
        QCOMPARE(int(loaded(fresh)->Status), int(TaskStatus::Scheduled));

        // The whole file is compared, not single fields, because a cancelled run must not write
        // anything at all.
        const std::string before = mv::readWholeFile(ran).value();
        QVERIFY(!list.RunTask(ranTask)); // Cancel
        QCOMPARE(asked, 1);
        QCOMPARE(caption, std::string("Movrel - Run Task (ran)"));
        QCOMPARE(question, std::string("This task has successfully run to completion.  Do you want to:"));
        QCOMPARE(mv::readWholeFile(ran).value(), before);
        QCOMPARE(int(ranTask->Status), int(TaskStatus::TaskComplete));

        // With an answer given, the run mode goes onto the task, the file is saved as Scheduled,
        // and the row's state image changes to 2, the same value an idle row gets in
        // stateImageClicks.
        answer = RunMode::SmartRecovery;
        QVERIFY(list.RunTask(ranTask));
        QCOMPARE(int(ranTask->RunMode), int(RunMode::SmartRecovery));
        QCOMPARE(int(loaded(ran)->Status), int(TaskStatus::Scheduled));
        QCOMPARE(list.Rows()[1].StateImage, 2);
        // Due at once, the upper one first.
        QCOMPARE(list.FindDueTask(TDateTime::Now()), freshTask);
        // A task that is downloading is not scheduled again.
        freshTask->Status = TaskStatus::Downloading;
        QVERIFY(!list.RunTask(freshTask));
        QVERIFY(!list.Schedule(freshTask, "Daily at 09:00:00", TDateTime()));
        list.Unschedule(freshTask);
        QCOMPARE(int(freshTask->Status), int(TaskStatus::Downloading));
        // Nor is one that another program runs, whatever its row says: its file stays as it is.
        {
            // The lock plays the part of the other program and is held by this variable, so the
            // refusal is checked inside the same block. The status is set to TaskComplete in
            // memory only: that status alone would allow a run, which leaves the lock as the
            // reason to refuse.
            auto running = mv::lockTaskRun(ranTask->FileName);
            QVERIFY(running.ok());
            ranTask->Status = TaskStatus::TaskComplete;
            const std::string file = mv::readWholeFile(ran).value();
            // Cleared so that the count of one below covers just the message from this refused
            // run.
            m_ui.messages.clear();
            QVERIFY(!list.RunTask(ranTask));
            QCOMPARE(mv::readWholeFile(ran).value(), file);
            QCOMPARE(m_ui.messages.size(), size_t(1));
            QVERIFY(m_ui.messages[0].text.starts_with("This task is already running"));
        }
    }

    void scheduleAndUnschedule()
    {
        const std::string path = writeTask({"General", "t", TaskStatus::Unscheduled, "", {}});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        TdlgScheduleModel dialog;
        const TDateTime now = TDateTime::EncodeDate(2024, 1, 15) + TDateTime::EncodeTime(7, 0, 0);
        // The dialog model is used in the order a user would: shown at 07:00, the daily time set
        // to 09:00, then the change reported. As 09:00 is still ahead, the next run falls on the
        // same day, 01/15/24 09:00:00.
        dialog.FormShow(now);
        dialog.dtDailyAt = TDateTime::EncodeTime(9, 0, 0);
        dialog.DailyChange(now);
        QVERIFY(list.Schedule(list.TaskAt(0), dialog));
        auto back = loaded(path);
        QCOMPARE(int(back->Status), int(TaskStatus::Scheduled));
        QCOMPARE(back->Schedule, std::string("Daily at 09:00:00"));
        QCOMPARE(back->NextRun.ToTaskText(), std::string("01/15/24 09:00:00"));
        QCOMPARE(App().LoadActiveTaskPaths(), std::vector<std::string>{path});
        QCOMPARE(list.Rows()[0].Columns[3], std::string("Daily at 09:00:00"));
        // The file text has a two-digit year, while the row uses the formats set in initTestCase
        // and shows "01/15/2024 09:00:00".
        QCOMPARE(list.Rows()[0].Columns[5], std::string("01/15/2024 09:00:00"));

        list.SelectOnly(list.TaskAt(0));
        // Unscheduling must clear four things together: the status, the schedule text, the next
        // run and the entry in the stored active list.
        list.pmiUnscheduleClick();
        back = loaded(path);
        QCOMPARE(int(back->Status), int(TaskStatus::Unscheduled));
        QCOMPARE(back->Schedule, std::string());
        QVERIFY(back->NextRun.IsZero());
        QVERIFY(App().LoadActiveTaskPaths().empty());
        QCOMPARE(list.Rows()[0].Columns[2], std::string("Unscheduled"));
    }

    void busyAndDueChecks()
    {
        const TDateTime now = TDateTime::EncodeDate(2024, 1, 15) + TDateTime::EncodeTime(12, 0, 0);
        // A TDateTime counts in days, so 1.0 / 24 is one hour. With noon as the current time, a is
        // due at 13:00, b was due at 11:00, and the search returns row 1, which is b.
        writeTask({"General", "a", TaskStatus::Scheduled, "Daily at 13:00:00", now + TDateTime(1.0 / 24)});
        writeTask({"General", "b", TaskStatus::Scheduled, "Daily at 11:00:00", now - TDateTime(1.0 / 24)});
        writeTask({"General", "c", TaskStatus::Scheduled, "Now", now + TDateTime(5.0)});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        QCOMPARE(list.FindDueTask(now), list.TaskAt(1));
        QVERIFY(!list.AnyTaskBusy());
        QVERIFY(list.FindBusyTask() == nullptr);
        list.TaskAt(2)->Status = TaskStatus::Downloading;
        QVERIFY(list.AnyTaskBusy());
        QCOMPARE(list.FindBusyTask(), list.TaskAt(2));
        // The task passed in is left out of the search, so a caller can ask whether something
        // other than its own task is busy.
        QVERIFY(list.FindBusyTask(list.TaskAt(2)) == nullptr);
        list.TaskAt(2)->Status = TaskStatus::Scheduled;
        // The current task counts even when it is not listed.
        TMVTask elsewhere;
        elsewhere.Status = TaskStatus::DownloadComplete;
        // DownloadComplete counts as busy, like Downloading. The pointer refers to a local object,
        // so it is set back to null before that object goes out of scope.
        App().ActiveTask = &elsewhere;
        QVERIFY(list.AnyTaskBusy());
        QCOMPARE(list.FindBusyTask(), &elsewhere);
        App().ActiveTask = nullptr;
    }

    void deleteMovesTheFilesToTheTrash()
    {
        // The desktop's trash of this test is below its home.
        qputenv("HOME", QByteArray::fromStdString(mv::test::home().path()));
        // On a freedesktop system the trash is the folder Trash below XDG_DATA_HOME. Pointing it
        // into the test home keeps the deleted files out of the user's own trash and lets the end
        // of the test count them.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(mv::test::home().path() + "data"));
        QVERIFY(mv::forceDirectories(mv::test::home().path() + "data"));
        std::vector<std::string> files;
        for (const char *name : {"one", "two", "three"}) {
            files.push_back(writeTask({"General", name, TaskStatus::Scheduled, "Now", {}}));
            QVERIFY(mv::writeFileAtomic(App().TasksFolder + "General/" + name + ".dwn", "http://x/\r\n0\r\n").ok());
        }
        const std::string keep = writeTask({"General", "zkeep", TaskStatus::Unscheduled, "", {}});
        restart();
        TMVTaskList list;
        list.LoadActiveTasks();
        list.cmbCategoryChange("General");
        // The rows are sorted by name: one, three, two, zkeep. Rows 0 to 2 are thus the three
        // tasks to delete, and zkeep stays unselected.
        for (int row = 0; row < 3; ++row)
            list.SetSelected(row, true);
        // One of the tasks to delete is made the current one, to check below that App() does not
        // keep a pointer to a deleted task.
        App().ActiveTask = list.TaskAt(1);
        // The result is the number of tasks deleted, so a refusal gives 0 and all four rows
        // remain.
        QCOMPARE(list.pmiDeleteClick(), 0); // the question is answered No
        QCOMPARE(m_ui.messages.back().text, std::string("Are you sure you want to delete the selected Task/s? "));
        QCOMPARE(int(m_ui.messages.back().type), int(TMsgDlgType::mtConfirmation));
        QCOMPARE(list.Rows().size(), size_t(4));

        m_ui.setAssumeYes(true);
        QCOMPARE(list.pmiDeleteClick(), 3);
        QCOMPARE(rowNames(list), std::vector<std::string>{"zkeep"});
        QVERIFY(App().ActiveTask == nullptr);
        for (const std::string &f : files) {
            QVERIFY(!mv::fileExists(f));
            QVERIFY(!mv::fileExists(mv::changeFileExt(f, ".dwn")));
        }
        QVERIFY(mv::fileExists(keep));
        QVERIFY(App().LoadActiveTaskPaths().empty());
        const QStringList trashed =
            QDir(QString::fromStdString(mv::test::home().path() + "data/Trash/files")).entryList(QDir::Files);
        // Three tasks with a task file and a .dwn file each give 3 x 2 = 6 files in the trash.
        QCOMPARE(trashed.size(), 6);
        QVERIFY(trashed.contains(QStringLiteral("two.mvt")));
    }

    void copyStartUrls()
    {
        writeTask({"General", "site", TaskStatus::Unscheduled, "", {}});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        list.CopyStartURL();
        QCOMPARE(m_ui.clipboard, std::string()); // nothing selected
        list.SetSelected(0, true);
        list.CopyStartURL();
        QCOMPARE(m_ui.clipboard, std::string("http://www.site.test/docs/page.htm"));
        list.CopyStartURLLocal();
        QCOMPARE(m_ui.clipboard, mv::test::home().path() + "out/site/www.site.test/docs/page.htm");
    }

    void renameKeepsTheCaptionWhenItFails()
    {
        writeTask({"General", "a", TaskStatus::Unscheduled, "", {}});
        writeTask({"General", "b", TaskStatus::Unscheduled, "", {}});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        // The name b is taken by another file in the category, so the rename returns false,
        // reports it, and the row still reads "a". The free name c then changes both the row and
        // the file.
        QVERIFY(!list.Rename(list.TaskAt(0), "b"));
        QCOMPARE(list.Rows()[0].Columns[0], std::string("a"));
        QVERIFY(m_ui.messages.back().text.find("File already exists.") != std::string::npos);
        QVERIFY(list.Rename(list.TaskAt(0), "c"));
        QCOMPARE(list.Rows()[0].Columns[0], std::string("c"));
        QVERIFY(mv::fileExists(App().TasksFolder + "General/c.mvt"));
    }

    void stateImageClicks()
    {
        writeTask({"General", "idle", TaskStatus::Unscheduled, "", {}});
        writeTask({"General", "waiting", TaskStatus::Scheduled, "Daily at 09:00:00", {}});
        const std::string left = writeTask({"General", "left", TaskStatus::Downloading, "Now", {}});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        // Rows: idle, left, waiting.
        list.StateImageClick(0);
        QCOMPARE(list.TaskAt(0)->Schedule, std::string("Now"));
        QCOMPARE(list.Rows()[0].StateImage, 2);
        list.StateImageClick(2);
        QCOMPARE(list.TaskAt(2)->Schedule, std::string("Daily at 09:00:00"));
        // Downloading, but not in this program: a click leaves it stopped.
        list.StateImageClick(1);
        QCOMPARE(int(loaded(left)->Status), int(TaskStatus::DownloadStopped));
        QCOMPARE(list.Rows()[1].StateImage, 0);
    }

    void addTaskSavesAndLists()
    {
        TMVTaskList list;
        list.cmbCategoryChange("General");
        auto task = std::make_unique<TMVTask>();
        task->Name = "quick";
        task->FileName = App().TasksFolder + "General/quick.mvt";
        task->URL = "http://quick.test/";
        task->Status = TaskStatus::Scheduled;
        task->Schedule = "Now";
        // The spy is made before AddTask, since it records only signals sent after its
        // construction.
        QSignalSpy commands(&list, &TMVTaskList::commandsChanged);
        // The list takes over ownership, so the local pointer is empty afterwards and the task is
        // reached through TaskAt. The call itself saves the file and enters the scheduled task in
        // the active list.
        list.AddTask(std::move(task));
        QCOMPARE(rowNames(list), std::vector<std::string>{"quick"});
        QVERIFY(commands.count() >= 1);
        QCOMPARE(loaded(App().TasksFolder + "General/quick.mvt")->URL, std::string("http://quick.test/"));
        QCOMPARE(App().LoadActiveTaskPaths(), std::vector<std::string>{App().TasksFolder + "General/quick.mvt"});
        // A change of the task shows in its row.
        list.TaskAt(0)->StartPageTitle = "Quick";
        // Save alone brings the row up to date; no refresh of the list is needed.
        QVERIFY(list.TaskAt(0)->Save().ok());
        QCOMPARE(list.Rows()[0].Columns[1], std::string("Quick"));
    }

    void changesOfOtherProgramsAreTakenIn()
    {
        const std::string mine = writeTask({"General", "mine", TaskStatus::Scheduled, "Now", {}});
        restart();
        TMVTaskList list;
        list.LoadActiveTasks();
        list.cmbCategoryChange(ActiveTasksCategory);
        QCOMPARE(rowNames(list), std::vector<std::string>{"mine"});
        // Another program schedules a task, unschedules this one, and later deletes it.
        TMVTask other;
        other.Name = "other";
        other.FileName = App().TasksFolder + "Other/other.mvt";
        other.Status = TaskStatus::Scheduled;
        other.Schedule = "Daily at 09:00:00";
        // The files are written with IniFile instead of TMVTask::Save, so nothing in this process
        // learns of the change before RefreshFromFiles reads it.
        mv::IniFile ini(other.FileName);
        ini.writeString("Task", "Task Name", "other");
        ini.writeInteger("Task", "Status", 1);
        ini.writeString("Task", "Schedule", other.Schedule);
        QVERIFY(ini.save().ok());
        writeActiveTasksFile({mine, other.FileName});
        mv::IniFile mineIni(mine);
        mineIni.writeInteger("Task", "Status", 0);
        mineIni.writeString("Task", "Schedule", "");
        QVERIFY(mineIni.save().ok());
        // The unscheduled task leaves App().ActiveTasks although the list file still names it, yet
        // its row stays in view with the new status. It goes only when its file is gone, as the
        // second refresh shows.
        list.RefreshFromFiles();
        QCOMPARE(rowNames(list), (std::vector<std::string>{"mine", "other"}));
        QCOMPARE(list.Rows()[0].Columns[2], std::string("Unscheduled"));
        QCOMPARE(activePaths(), std::vector<std::string>{other.FileName});
        // No next run was stored for this task, so its daily schedule does not hold it back and it
        // is due at once.
        QCOMPARE(list.FindDueTask(TDateTime::Now())->Name, std::string("other"));
        QVERIFY(mv::deleteFile(mine));
        list.RefreshFromFiles();
        QCOMPARE(rowNames(list), std::vector<std::string>{"other"});
    }

    void addTaskFromFile()
    {
        const std::string outside = writeTask({"Imported", "outside", TaskStatus::Unscheduled, "", {}});
        writeTask({"General", "listed", TaskStatus::Unscheduled, "", {}});
        restart();
        TMVTaskList list;
        list.cmbCategoryChange("General");
        TTaskEditAnswer answer;
        std::string caption;
        // As in the run test, the answer is captured by reference and can be changed between
        // calls. As constructed it cancels, and then no task is returned and no row is added.
        list.OnEditTask = [&](TMVTask &, const std::string &c) {
            caption = c;
            return answer;
        };
        QVERIFY(list.AddTaskFromFile(outside) == nullptr); // cancelled
        QCOMPARE(caption, std::string("Add a Task"));
        QCOMPARE(rowNames(list), std::vector<std::string>{"listed"});

        // Accepted without a category to switch to: the task joins the rows on view, although its
        // file was written to "Imported".
        answer = {true, false, {}};
        QVERIFY(list.AddTaskFromFile(outside) != nullptr);
        QCOMPARE(rowNames(list), (std::vector<std::string>{"listed", "outside"}));

        // With the second field true, the list moves to the named category, so the rows are those
        // of "Imported" alone. The file added before appears there once, not twice.
        answer = {true, true, "Imported"};
        QVERIFY(list.AddTaskFromFile(outside) != nullptr);
        QCOMPARE(list.CategoryText, std::string("Imported"));
        QCOMPARE(rowNames(list), std::vector<std::string>{"outside"});
    }
};

MOVREL_TEST_MAIN(TestTaskList)
#include "tst_tasklist.moc"
