// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

#include <atomic>

#include <QFile>
#include <QSignalSpy>

#include "core/MVClasses.h"
#include "core/MVStatus.h"
#include "engine/MVDownloader.h"
#include "engine/MVThreadDownload.h"
#include "platform/MVFiles.h"
#include "platform/MVLock.h"
#include "platform/MVRegistry.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVRunControl.h"
#include "tests/fixtures/TestHttpServer.h"

using mv::test::HttpRequest;
using mv::test::HttpResponse;

namespace {

// Runs whole tasks against a local HTTP server and checks the copied files, the counters and the
// requests that arrived. A small site is written to disk and served once for all tests, while two
// switches let a test delay the start page or make one image fail. Each test builds a task with
// newTask and passes it to run, which starts it, may stop it, and waits for the end signal. The
// task, its files and the server's request log are then inspected. The switches and the log are
// reset before every test.
void writeFile(const std::string &path, const std::string &text)
{
    mv::forceDirectories(mv::extractFilePath(path));
    QVERIFY(mv::writeFileAtomic(path, text).ok());
}

// Walks the items held in memory, so the count reflects the task object and not its list file.
int countState(TMVTask &task, QItemState state)
{
    int n = 0;
    for (size_t k = 0; k < task.UrlList.ItemCount(); ++k)
        n += task.UrlList.ItemAt(k)->State() == state ? 1 : 0;
    return n;
}

} // namespace

// Runs of a task from start to end: complete, stop and resume, Smart Recovery, Smart Update.
class TestRunControl : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};
    // Created in initTestCase, and needed by newTask and run, so neither can be used before that.
    std::unique_ptr<mv::test::TestHttpServer> m_server;
    std::string m_site;
    // While true, flaky.gif is answered with a 500. It is atomic so that a handler may read it
    // from another thread while a test changes it.
    std::atomic<bool> m_fault{false};
    // Delay in milliseconds put before the answers for the start page and for the pages under
    // /many/. Handlers read it per request, so a change applies from the next answer on.
    std::atomic<int> m_slowMs{0};

    // The name decides the task file and the output folder, so tests with different names do not
    // see each other's copies or lists.
    std::unique_ptr<TMVTask> newTask(const std::string &name)
    {
        auto task = std::make_unique<TMVTask>();
        task->Name = name;
        task->FileName = App().TasksFolder + "General/" + name + ".mvt";
        task->URL = m_server->url("/index.htm");
        task->IntranetMode = true;
        task->Destination = mv::test::home().path() + "out-" + name + "/";
        task->Profile.Name = "Custom";
        task->Profile.PageLocation = 1;
        task->Profile.ResourceLocation = 2;
        task->Profile.Depth = -1;
        return task;
    }
    // Runs the task in a mode until the run ends; true when it completed.
    bool run(TMVRunControl &rc, TMVTask *task, RunMode mode, int stopAfterRequests = -1)
    {
        // The spy has to exist before the run starts, or the end signal of a very short run could
        // be missed.
        QSignalSpy ended(&rc, &TMVRunControl::runEnded);
        task->RunMode = mode;
        if (!rc.StartRun(task))
            return false;
        // A negative value, the default, lets the run go to its end. With 1, the stop is sent once
        // one more request has arrived than were counted just after the start.
        if (stopAfterRequests >= 0) {
            const size_t before = m_server->requestCount();
            if (!QTest::qWaitFor([&] { return m_server->requestCount() >= before + size_t(stopAfterRequests); },
                                 20000))
                return false;
            // Stopping does not end the function: the wait below still applies, so the caller gets
            // the task only after the run has reported its end.
            rc.StopRun(task);
        }
        // qWaitFor keeps the event loop turning, which lets queued signals arrive while waiting.
        if (!QTest::qWaitFor([&] { return ended.count() > 0; }, 60000))
            return false;
        // The second signal argument says whether the run completed. False is also returned when
        // the start fails or a wait times out, so a test that expects a stop should check the task
        // status too.
        return ended.takeFirst().at(1).toBool();
    }

private slots:
    void initTestCase()
    {
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        App().SetFastMode(true);
        const std::string key = std::string(mv::HKCU) + "\\" + FileTypesKey;
        (void)mv::RegistryStore::instance().setValue(key, "HTML", mv::RegValue::ofString(".htm;.html;"));
        (void)mv::RegistryStore::instance().setValue(key, "Images", mv::RegValue::ofString(".gif;.jpg;"));
        m_site = mv::test::home().path() + "www/";
        // Missing.htm has no file behind it and gives the 404. Logo.gif is linked twice here and
        // once from a.htm but must count once, and i/p.gif can be reached only through sub/b.htm.
        // That makes 3 good pages, 1 missing page and 3 images.
        writeFile(m_site + "index.htm",
                  "<html><head><title>Home</title></head><body><a href=\"a.htm\">A</a> <a href=\"sub/b.htm\">B</a>"
                  "<img src=\"logo.gif\"> <a href=\"missing.htm\">gone</a> <img src=\"flaky.gif\"><img src=\"logo.gif\">"
                  "</body></html>");
        writeFile(m_site + "a.htm", "<html><body><a href=\"index.htm\">home</a><img src=\"logo.gif\"></body></html>");
        writeFile(m_site + "sub/b.htm", "<html><body><a href=\"../a.htm\">a</a><img src=\"../i/p.gif\"></body></html>");
        writeFile(m_site + "logo.gif", "GIF89a-logo");
        writeFile(m_site + "i/p.gif", "GIF89a-p");
        writeFile(m_site + "flaky.gif", "GIF89a-flaky");
        m_server = std::make_unique<mv::test::TestHttpServer>();
        m_server->serveFolder("/", m_site);
        const std::string site = m_site;
        // These two paths are also covered by the served folder. Their own routes add the delay
        // and Server header here and the failure switch below, while the content still comes from
        // the same files.
        m_server->route("/index.htm", [site, this](const HttpRequest &req) {
            HttpResponse r = mv::test::TestHttpServer::fileResponse(site + "index.htm", req);
            r.headers.push_back("Server: TestServer/1.0");
            r.headDelayMs = m_slowMs;
            return r;
        });
        m_server->route("/flaky.gif", [site, this](const HttpRequest &req) {
            if (m_fault)
                return HttpResponse::status("500 Internal Server Error");
            return mv::test::TestHttpServer::fileResponse(site + "flaky.gif", req);
        });
    }
    void cleanupTestCase()
    {
        // The route handlers hold a pointer to this object, so the server is taken down while the
        // object still exists.
        m_server.reset();
        SetUI(nullptr);
    }
    void init()
    {
        // Qt Test calls init before each test function, which keeps the messages, switches and
        // requests of one test out of the next.
        m_ui.messages.clear();
        m_fault = false;
        m_slowMs = 0;
        m_server->clearRequests();
    }

    void completedRunCopiesTheSite()
    {
        TMVRunControl rc;
        auto task = newTask("full");
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        QCOMPARE(int(task->Status), int(TaskStatus::TaskComplete));
        const std::string root = task->Destination + "127.0.0.1/"; // the port is no part of the local name
        QVERIFY2(mv::fileExists(root + "index.htm"), root.c_str());
        QVERIFY(mv::fileExists(root + "sub/b.htm"));
        QVERIFY(mv::fileExists(root + "i/p.gif"));
        // Failed pages are part of the saved count, so the good ones are 4 - 1 = 3. The completion
        // text below shows that difference.
        QCOMPARE(task->PagesSaved, int64_t(4)); // index, a, b, missing
        QCOMPARE(task->PageErrors, int64_t(1));
        QCOMPARE(task->ResourcesSaved, int64_t(3));
        QCOMPARE(task->ResourceErrors, int64_t(0));
        // The three pages that were fetched and searched for links. Images and the missing page
        // end in other states.
        QCOMPARE(countState(*task, QItemState::Parsed), 3);
        QCOMPARE(task->StartPageTitle, std::string("Home"));
        QCOMPARE(task->Server, std::string("TestServer/1.0"));
        QVERIFY(task->CanUpdate);
        QCOMPARE(m_ui.messages.size(), size_t(1));
        QCOMPARE(m_ui.messages[0].text, TMVRunControl::CompletionText(*task));
        QVERIFY(m_ui.messages[0].text.find("Pages:\n    3 downloaded\n    1 not found") != std::string::npos);
        QVERIFY(task->Schedule.empty());
        // The rewritten page links its local copies.
        const std::string page = mv::readWholeFile(root + "index.htm").value();
        // The link must lead to the local file by a relative path.
        QVERIFY(page.find("href=\"sub/b.htm\"") != std::string::npos);
        // Started afresh by the same run control (its parsers kept from the first run), the
        // copy is whole again: nothing the first run handed over counts as listed.
        QVERIFY(mv::deleteTree(task->Destination));
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        QVERIFY(mv::fileExists(root + "sub/b.htm"));
        QVERIFY(mv::fileExists(root + "i/p.gif"));
        QCOMPARE(task->PagesSaved, int64_t(4));
        QCOMPARE(task->ResourcesSaved, int64_t(3));
    }

    void quickAnswersKeepFewerFetches()
    {
        // One page linking 240 images, copied with sixteen connections. Answered at once, the
        // fetches going at a time stay at the quick limit once the first answers are in;
        // answered 40 ms late, every connection is used. (This server takes about a millisecond
        // for an answer: what counts as quick is raised for it.)
        std::string page = "<html><body>";
        for (int i = 0; i < 240; ++i) {
            page += "<img src=\"" + std::to_string(i) + ".gif\">";
            writeFile(m_site + "many/" + std::to_string(i) + ".gif", "GIF89a-" + std::to_string(i));
        }
        writeFile(m_site + "many/index.htm", page + "</body></html>");
        const std::string site = m_site;
        m_server->routePrefix("/many/", [site, this](const HttpRequest &req) {
            // Drops the leading slash, because the site path already ends with one: /many/3.gif is
            // read from many/3.gif in the site folder.
            HttpResponse r = mv::test::TestHttpServer::fileResponse(site + req.path.substr(1), req);
            r.headDelayMs = m_slowMs;
            return r;
        });
        m_server->setKeepAlive(true);
        // A failing QVERIFY returns from the test at once. The destructor turns keep-alive off on
        // that path too, so later tests get the server as before.
        struct Restore {
            mv::test::TestHttpServer *server;
            ~Restore() { server->setKeepAlive(false); }
        } restore{m_server.get()};
        for (const int delay : {0, 40}) {
            m_slowMs = delay;
            TMVRunControl rc;
            rc.Downloader().SetConnections(16);
            // The raised limit must lie above this server's normal answer time and below the 40 ms
            // delay, or the two passes would not differ.
            rc.DownloadThread().QuickAnswer = 20000;
            auto task = newTask("many" + std::to_string(delay));
            task->URL = m_server->url("/many/index.htm");
            int finished = 0;
            int most = 0;
            // Sampled as each item finishes (its own slot still counts as busy then).
            task->OnItemFinished = [&](const TMVQItem &) {
                // The first 40 finished items are ignored, as the limit can take hold only after
                // some answers have been timed.
                if (++finished > 40)
                    most = std::max(most, rc.Downloader().BusyCount());
            };
            QVERIFY(run(rc, task.get(), RunMode::Rerun));
            // The handler refers to variables of this loop pass, so it is detached once the run is
            // over.
            task->OnItemFinished = nullptr;
            QCOMPARE(task->ResourcesSaved - task->ResourceErrors, int64_t(240));
            QVERIFY(mv::fileExists(task->Destination + "127.0.0.1/many/239.gif"));
            // Undelayed answers must keep the busiest moment at or below QuickSlots. With the
            // delay it must go above, which shows that the limit is lifted and not fixed.
            if (delay == 0)
                QVERIFY2(most <= TThreadDownload::QuickSlots, std::to_string(most).c_str());
            else
                QVERIFY2(most > TThreadDownload::QuickSlots, std::to_string(most).c_str());
        }
    }

    void stopThenResumeFinishesTheCopy()
    {
        auto task = newTask("resume");
        {
            // The inner block destroys this run control before the task is loaded again, so the
            // resumed run can use only what was stored in files.
            TMVRunControl rc;
            App().SetConnections(1);
            rc.Downloader().SetConnections(1);
            // With one connection and the start page held back for 300 ms, the stop comes while
            // the first answer is still pending.
            m_slowMs = 300;
            QVERIFY(!run(rc, task.get(), RunMode::Rerun, 1));
            QCOMPARE(int(task->Status), int(TaskStatus::DownloadStopped));
            // Fetches cut off by the stop must not stay in a busy state.
            QCOMPARE(countState(*task, QItemState::Downloading) + countState(*task, QItemState::Updating), 0);
        }
        m_slowMs = 0;
        // A fresh program: the task and its URL list come back from their files.
        TMVTask again;
        again.FileName = task->FileName;
        again.Load();
        task.reset();
        QCOMPARE(int(again.Status), int(TaskStatus::DownloadStopped));
        TMVRunControl rc;
        rc.Downloader().SetConnections(4);
        // Resuming has to reach the same totals as an undisturbed run: 3 good pages and 3 good
        // images.
        QVERIFY(run(rc, &again, RunMode::Resume));
        QCOMPARE(int(again.Status), int(TaskStatus::TaskComplete));
        QCOMPARE(again.PagesSaved - again.PageErrors, int64_t(3));
        QCOMPARE(again.ResourcesSaved - again.ResourceErrors, int64_t(3));
    }

    void smartRecoveryFetchesOnlyTheFailures()
    {
        TMVRunControl rc;
        auto task = newTask("recover");
        m_fault = true;
        // The run counts as completed although an image failed. The failure shows only in the
        // error counter.
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        QCOMPARE(task->ResourceErrors, int64_t(1));
        m_fault = false;
        // Clears the log of the first run, so the loop below sees the recovery requests alone.
        m_server->clearRequests();
        QVERIFY(run(rc, task.get(), RunMode::SmartRecovery));
        QCOMPARE(task->ResourceErrors, int64_t(0));
        QCOMPARE(task->PageErrors, int64_t(1)); // the 404 page failed again
        for (const HttpRequest &r : m_server->requests())
            QVERIFY2(r.path == "/flaky.gif" || r.path == "/missing.htm", r.requestLine.c_str());
    }

    void smartUpdateAsksWithIfModifiedSince()
    {
        TMVRunControl rc;
        auto task = newTask("update");
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        m_server->clearRequests();
        QVERIFY(run(rc, task.get(), RunMode::SmartUpdate));
        int whole = 0, conditional = 0, heads = 0;
        for (const HttpRequest &r : m_server->requests()) {
            const bool asks = r.hasHeader("If-Modified-Since");
            // Counts full downloads of files that already have a copy. Missing.htm is left out
            // because it has none and may be asked for without a condition.
            whole += r.method == "GET" && !asks && r.path != "/missing.htm" ? 1 : 0;
            conditional += asks ? 1 : 0;
            heads += r.method == "HEAD" ? 1 : 0;
        }
        // Nothing changed: fast mode asks each file once with a conditional GET, answered 304.
        QCOMPARE(whole, 0);
        QCOMPARE(heads, 0);
        // Six files were copied: index, a, b, logo, flaky and p. Each needs at least one
        // conditional request, and the same six must end as updated.
        QVERIFY(conditional >= 6);
        QCOMPARE(countState(*task, QItemState::Updated), 6);
        QCOMPARE(int(task->Status), int(TaskStatus::TaskComplete));
    }

    void resumeWithoutAListStartsAfresh()
    {
        TMVRunControl rc;
        auto task = newTask("nolist"); // never ran: no URL list file
        // Resume has no list to continue from, so it must fetch the whole site like a first run.
        QVERIFY(run(rc, task.get(), RunMode::Resume));
        QCOMPARE(int(task->Status), int(TaskStatus::TaskComplete));
        QCOMPARE(task->PagesSaved - task->PageErrors, int64_t(3));
    }

    // Needs neither a server nor a run, as the text is made from the task fields alone. Downloaded
    // is saved minus errors, so 12 and 2 give 10, and the unset resource errors show as 0.
    void completionTextHasItsLines()
    {
        TMVTask task;
        task.Name = "n";
        task.URL = "http://h/";
        task.Destination = "/d/";
        task.PagesSaved = 12;
        task.PageErrors = 2;
        task.ResourcesSaved = 5;
        task.Elapsed = TDateTime::EncodeTime(0, 17, 42);
        QCOMPARE(TMVRunControl::CompletionText(task),
                 std::string("Movrel Task Completed.\n\nTask Name: n\nURL: http://h/\nDestination: /d/\n\n\n"
                             "Elapsed Time: 17 Min 42 Sec\n\nPages:\n    10 downloaded\n    2 not found\n\n"
                             "Resources:\n    5 downloaded\n    0 not found"));
    }
};

MOVREL_TEST_MAIN(TestRunControl)
#include "tst_runcontrol.moc"
