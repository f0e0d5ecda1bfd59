// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <atomic>

#include <QFile>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVRegistry.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"
#include "scheduling/MVThreadSchedule.h"
#include "tests/fixtures/TestHome.h"
#include "tests/fixtures/TestHttpServer.h"

using mv::test::HttpRequest;
using mv::test::HttpResponse;

namespace
{

// Creates the folders first, since the target folder may not exist yet. QVERIFY returns only from
// this helper: a failed write marks the test as failed, but the caller goes on to its next line.
void writeFile(const std::string &path, const std::string &text)
{
    mv::forceDirectories(mv::extractFilePath(path));
    QVERIFY(mv::writeFileAtomic(path, text).ok());
}

// Reads the task afresh from disk, so a check on the result concerns what was saved and not the
// object held by the list.
std::unique_ptr<TMVTask> loaded(const std::string &path)
{
    auto t = std::make_unique<TMVTask>();
    t->FileName = path;
    t->Load();
    return t;
}

} // namespace

// The scheduler with real runs on a local site: one task at a time, in list order, only tasks
// that are listed, and recurring schedules after their runs.
class TestScheduler : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};
    // Made in initTestCase and shared by all tests. It has to exist before writeTask is called,
    // which asks it for the address of the start page.
    std::unique_ptr<mv::test::TestHttpServer> m_server;
    // Read by the route of a.htm at each request, so a test can change the delay between runs.
    // Being atomic, it may be read while another thread answers.
    std::atomic<int> m_slowMs{0};
    std::vector<std::string> m_events; // "start a", "end a"

    // Saves a task file in the folder of its category and returns the path. A TMVTaskList picks it
    // up when that category is shown, so the files must be written before cmbCategoryChange is
    // called.
    std::string writeTask(const std::string &category,
                          const std::string &name,
                          TaskStatus status,
                          const std::string &schedule,
                          TDateTime next)
    {
        TMVTask t;
        t.Name = name;
        t.FileName = App().TasksFolder + category + "/" + name + ".mvt";
        t.URL = m_server->url("/index.htm");
        t.IntranetMode = true;
        // A folder per task name, so that runs within a test don't write over each other's pages.
        t.Destination = mv::test::home().path() + "out-" + name + "/";
        t.Profile.Name = "Custom";
        t.Profile.PageLocation = 1;
        t.Profile.ResourceLocation = 2;
        t.Profile.Depth = -1;
        t.Status = status;
        t.Schedule = schedule;
        t.NextRun = next;
        // QVERIFY can't be used here, because it contains a plain return and this method returns a
        // string. qFatal ends the program instead.
        if (!t.Save())
            qFatal("cannot write %s", t.FileName.c_str());
        return t.FileName;
    }

    // Must be called before the first check of the scheduler, or the first start would be missing
    // from m_events. The order of the entries shows whether runs overlapped.
    void watch(TMVRunControl &rc)
    {
        connect(&rc, &TMVRunControl::runStarted, this, [this](TMVTask *t) { m_events.push_back("start " + t->Name); });
        // The flag that comes with the signal is ignored, so a run is noted as ended however it
        // ended.
        connect(
            &rc, &TMVRunControl::runEnded, this, [this](TMVTask *t, bool) { m_events.push_back("end " + t->Name); });
    }

private slots:
    void initTestCase()
    {
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        App().SetFastMode(true);
        // The test site consists of .htm pages and a .gif image, and both endings are listed under
        // a type here.
        const std::string key = std::string(mv::HKCU) + "\\" + FileTypesKey;
        (void)mv::RegistryStore::instance().setValue(key, "HTML", mv::RegValue::ofString(".htm;.html;"));
        (void)mv::RegistryStore::instance().setValue(key, "Images", mv::RegValue::ofString(".gif;.jpg;"));
        const std::string site = mv::test::home().path() + "www/";
        // The start page leads to one more page and one image, and a.htm links back. A full run
        // therefore saves 2 pages and 1 resource, the counts the tests check, with the link back
        // adding nothing.
        writeFile(site + "index.htm",
                  "<html><head><title>Home</title></head><body><a href=\"a.htm\">A</a>"
                  "<img src=\"logo.gif\"></body></html>");
        writeFile(site + "a.htm", "<html><body><a href=\"index.htm\">home</a></body></html>");
        writeFile(site + "logo.gif", "GIF89a-logo");
        m_server = std::make_unique<mv::test::TestHttpServer>();
        m_server->serveFolder("/", site);
        // The folder is captured by value because the local string is gone when requests arrive.
        // The page itself still comes from the folder, and only the head of the response is held
        // back.
        m_server->route("/a.htm", [site, this](const HttpRequest &req) {
            HttpResponse r = mv::test::TestHttpServer::fileResponse(site + "a.htm", req);
            r.headDelayMs = m_slowMs; // keeps a run going while the scheduler checks
            return r;
        });
    }
    void cleanupTestCase()
    {
        // The route holds a pointer to this object, so the server is taken down while the object
        // still exists.
        m_server.reset();
        SetUI(nullptr);
    }
    void init()
    {
        m_events.clear();
        m_ui.messages.clear();
        m_slowMs = 0;
        // Each test starts the program afresh on its own Tasks folder.
        ResetApp();
        // Set after ResetApp, on the fresh application object. The name of the test function keeps
        // each test from seeing the tasks of the others.
        App().TasksFolder = mv::test::home().path() + "tasks-" + QTest::currentTestFunction() + "/";
    }

    void sameMinuteRunsTheUpperFirstThenTheOther()
    {
        // Both tasks get the same start, already past, so both are due at the first check and only
        // their place in the list can decide.
        const TDateTime minuteAgo = TDateTime(TDateTime::Now().Value - 60 * OneSecond);
        const std::string first = writeTask("General", "a-first", TaskStatus::Scheduled, "Once at x", minuteAgo);
        const std::string second = writeTask("General", "b-second", TaskStatus::Scheduled, "Once at y", minuteAgo);
        m_slowMs = 300;
        TMVTaskList list;
        TMVRunControl rc;
        list.SetRunControl(&rc);
        watch(rc);
        list.cmbCategoryChange("General");
        // The callback uses list and rc by reference. The scheduler is declared after them and so
        // is destroyed first, even when a failed check leaves the test early.
        TThreadSchedule scheduler([&] { ScheduleTick(list, rc); });
        scheduler.Start();
        // Two starts and two ends make four entries. The wait keeps the event loop running, which
        // a plain sleep wouldn't do.
        QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 4, 60000);
        // If the second run had begun during the first, "start b-second" would stand before "end
        // a-first".
        QCOMPARE(m_events,
                 (std::vector<std::string>{"start a-first", "end a-first", "start b-second", "end b-second"}));
        // Stops the checks before the results are read, so nothing can start a task or alter its
        // file meanwhile.
        scheduler.TerminateAndWait();
        for (const std::string &path : {first, second}) {
            const auto t = loaded(path);
            QCOMPARE(int(t->Status), int(TaskStatus::TaskComplete));
            QCOMPARE(t->PagesSaved, int64_t(2));
            QCOMPARE(t->ResourcesSaved, int64_t(1));
            QVERIFY(!t->LastRun.IsZero());
            QVERIFY(t->Schedule.find("Once at ") == 0); // kept, and not due again
        }
        // The start lies in the past and the schedule text is kept, so it is the status
        // TaskComplete that stops a second run.
        QVERIFY(list.FindDueTask(TDateTime::Now()) == nullptr);
        QVERIFY(App().LoadActiveTaskPaths().empty());
    }

    void taskOfAnotherCategoryWaitsUntilListed()
    {
        writeTask("General", "here", TaskStatus::Scheduled, "Now", {});
        const std::string there = writeTask("Other", "there", TaskStatus::Scheduled, "Now", {});
        m_slowMs = 300;
        TMVTaskList list;
        TMVRunControl rc;
        list.SetRunControl(&rc);
        watch(rc);
        list.cmbCategoryChange("General");
        // Here the test makes each check itself, without a scheduler thread. ScheduleTick returns
        // the task it started, or null if it started none.
        TMVTask *here = ScheduleTick(list, rc);
        QVERIFY(here != nullptr);
        QCOMPARE(here->Name, std::string("here"));
        // While it runs another category is shown; its due task waits for the run to end.
        list.cmbCategoryChange("Other");
        // Shows that a due task is listed. The null from the next check is therefore due to the
        // run in progress and not to an empty search.
        QCOMPARE(list.FindDueTask(TDateTime::Now())->Name, std::string("there"));
        QVERIFY(ScheduleTick(list, rc) == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 2, 60000);
        // Waits for the engine as well as for the "end" entry. Otherwise the null expected below
        // could just mean that the engine was still busy.
        QTRY_VERIFY_WITH_TIMEOUT(!mv::engineBusy(rc), 10000);
        // The run has ended, but "there" is no longer listed: nothing starts.
        list.cmbCategoryChange("General");
        QVERIFY(ScheduleTick(list, rc) == nullptr);
        QCOMPARE(int(loaded(there)->Status), int(TaskStatus::Scheduled));
        // Listed again, it starts.
        list.cmbCategoryChange(ActiveTasksCategory);
        // The category of active tasks lists "there" although its file lies in the folder of
        // "Other".
        TMVTask *started = ScheduleTick(list, rc);
        QVERIFY(started != nullptr);
        QCOMPARE(started->Name, std::string("there"));
        QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 4, 60000);
        QCOMPARE(m_events, (std::vector<std::string>{"start here", "end here", "start there", "end there"}));
        // Polled, because the final status may reach the file a little after the end of the run
        // has been signalled.
        QTRY_COMPARE_WITH_TIMEOUT(int(loaded(there)->Status), int(TaskStatus::TaskComplete), 10000);
        QCOMPARE(loaded(there)->Schedule, std::string()); // "Now" is dropped after the run
    }

    void recurringTaskIsScheduledAgainAfterItsRun()
    {
        // With no next start the task is due at once, so the first run needs no waiting.
        const std::string path = writeTask("General", "every", TaskStatus::Scheduled, "Every 0 hours, 1 mins", {});
        TMVTaskList list;
        TMVRunControl rc;
        list.SetRunControl(&rc);
        watch(rc);
        list.cmbCategoryChange("General");
        QVERIFY(ScheduleTick(list, rc) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!mv::engineBusy(rc), 10000);
        const auto afterFirst = loaded(path);
        QCOMPARE(int(afterFirst->Status), int(TaskStatus::Scheduled));
        QVERIFY(!afterFirst->NextRun.IsZero());
        // A minute after the end of the run (the clock of the check is set forward below).
        QVERIFY(afterFirst->NextRun > TDateTime::Now());
        // The start is one minute after the end of the run, and the end isn't later than now, so
        // now plus 1/1440 of a day is the upper limit.
        QVERIFY(afterFirst->NextRun.Value <= TDateTime::Now().Value + 1.0 / 1440.0);
        QVERIFY(!(afterFirst->NextRun < afterFirst->LastRun));
        QCOMPARE(afterFirst->PagesSaved, int64_t(2));
        QCOMPARE(App().LoadActiveTaskPaths(), std::vector<std::string>{path});
        // Due again a minute later; this time the person stops it: the next start is kept, the
        // task stops.
        m_slowMs = 2000;
        // Forgets the requests of the first run. Otherwise the wait for a.htm below would be met
        // before the second run had asked for anything.
        m_server->clearRequests();
        // By the real clock the next start is still ahead, so this check starts nothing.
        QVERIFY(ScheduleTick(list, rc) == nullptr);
        // The start lies at most one minute ahead, so a clock set two minutes forward is past it
        // without a real wait.
        TMVTask *again = ScheduleTick(list, rc, TDateTime(TDateTime::Now().Value + 2.0 / 1440.0));
        QVERIFY(again != nullptr);
        // With a.htm requested and its answer held back for two seconds, the stop below falls in
        // the middle of the run.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requestsFor("/a.htm").size() >= 1, 20000);
        list.StopTask(again);
        // Read without waiting, so StopTask must have saved the status and the schedule by the
        // time it returns.
        const auto stopped = loaded(path);
        QCOMPARE(int(stopped->Status), int(TaskStatus::DownloadStopped));
        QCOMPARE(stopped->Schedule, std::string("Every 0 hours, 1 mins"));
        QVERIFY(!(stopped->NextRun < afterFirst->NextRun));
        QTRY_VERIFY_WITH_TIMEOUT(!mv::engineBusy(rc), 10000);
        QVERIFY(ScheduleTick(list, rc) == nullptr); // not started again until scheduled anew
    }

    void taskThatCannotStartIsNotTriedEverySecond()
    {
        const std::string path = writeTask("General", "damaged", TaskStatus::Scheduled, "Now", {});
        // A URL list that cannot be read (a damaged one is mended and no longer stops a start):
        // the process's own memory file fails every read at offset 0.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), QString::fromStdString(mv::changeFileExt(path, ".dwn"))));
        TMVTaskList list;
        TMVRunControl rc;
        list.SetRunControl(&rc);
        list.cmbCategoryChange("General");
        // Set on the task object held by the list, since that is the one ScheduleTick starts.
        // Another object loaded from the same file wouldn't affect it.
        list.TaskAt(0)->RunMode = RunMode::Resume; // the list must be read
        QVERIFY(ScheduleTick(list, rc) == nullptr);
        QCOMPARE(m_ui.messages.size(), size_t(1));
        QCOMPARE(int(m_ui.messages[0].type), int(TMsgDlgType::mtError));
        const auto t = loaded(path);
        // The failed start takes the task out of the schedule and saves that. Left as Scheduled
        // with "Now", it would be due at every check and show the same error each time.
        QCOMPARE(int(t->Status), int(TaskStatus::Unscheduled));
        QVERIFY(ScheduleTick(list, rc) == nullptr);
        // Still one message, so the second check didn't try the task again.
        QCOMPARE(m_ui.messages.size(), size_t(1));
        QVERIFY(!mv::engineBusy(rc));
    }
};

MOVREL_TEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
