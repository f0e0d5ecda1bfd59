// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

#include "core/MVClasses.h"
#include "engine/MVDownloader.h"
#include "engine/MVThreadDownload.h"
#include "engine/hmHTTP.h"
#include "platform/MVFiles.h"
#include "platform/MVRegistry.h"
#include "platform/MVUserInterface.h"
#include "tests/fixtures/TestHttpServer.h"

using mv::test::HttpRequest;
using mv::test::HttpResponse;

// The dispatcher's decisions, driven cycle by cycle on the main thread against a real server.
class TestDispatcher : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};
    // The dispatcher holds raw pointers to the task and the slots, and the items point to the
    // task, so the users have to go before what they use; cleanup() keeps to that order.
    std::unique_ptr<mv::test::TestHttpServer> m_server;
    std::unique_ptr<TMVTask> m_task;
    std::unique_ptr<TMVDownloader> m_slots;
    std::unique_ptr<TThreadDownload> m_dispatcher;

    // AddItem puts the item into the task's queue. Tests keep the returned pointer to look at the
    // item's state later and do not delete it.
    TMVQItem *add(const std::string &path, const std::string &type)
    {
        auto *it = new TMVQItem;
        it->Task = m_task.get();
        it->URL() = m_server->url(path);
        it->SetFileType(type);
        it->SetMark(mv::mark::Download);
        it->Level = 1;
        AddItem(m_task.get(), it);
        return it;
    }
    int busy() const { return m_slots->BusyCount(); }
    // One cycle's dispatching, as the dispatcher thread hands it to the main thread.
    void dispatchCycle()
    {
        // DispatchOne returning true ends the cycle; false asks for another call.
        while (!m_dispatcher->DispatchOne()) {
        }
    }
    void finishAll()
    {
        // A slot without work is idle and has to count as done, since a test may fill fewer than
        // the ten slots. The event loop keeps running during the wait, which lasts up to ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(m_slots->Slots.begin(),
                                             m_slots->Slots.end(),
                                             [](const auto &s) {
                                                 return s->HTTP->State() == ThmHTTPState::hsIdle
                                                        || s->HTTP->Finished();
                                             }),
                                 10000);
        // The tests read item states and task counters right after this, once the slots have
        // handed over what their fetches came to.
        m_dispatcher->UpdateSlots();
    }

private slots:
    void initTestCase()
    {
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        const std::string key = std::string(mv::HKCU) + "\\" + FileTypesKey;
        (void)mv::RegistryStore::instance().setValue(key, "HTML", mv::RegValue::ofString(".htm;.html;"));
        (void)mv::RegistryStore::instance().setValue(key, "Images", mv::RegValue::ofString(".gif;.jpg;"));
    }
    void cleanupTestCase() { SetUI(nullptr); }

    void init()
    {
        m_server = std::make_unique<mv::test::TestHttpServer>();
        // The lambda is called on the spot to build the answer. Its delay of 1.5 seconds keeps a
        // slot busy while a test counts the slots.
        m_server->respond("/slow.htm", [] {
            HttpResponse r = HttpResponse::ok("<html></html>");
            r.headDelayMs = 1500;
            return r;
        }());
        m_server->respond("/a.htm", HttpResponse::ok("<html>a</html>"));
        m_server->respond("/b.gif", HttpResponse::ok("GIF89a", "image/gif"));
        m_task = std::make_unique<TMVTask>();
        m_task->Name = "disp";
        m_task->FileName = mv::test::home().path() + "Tasks/General/disp.mvt";
        m_task->IntranetMode = true;
        m_task->Destination = mv::test::home().path() + "site/";
        m_task->URL = m_server->url("/a.htm");
        m_slots = std::make_unique<TMVDownloader>();
        m_slots->SetConnections(10);
        m_slots->RunActive = true;
        m_dispatcher = std::make_unique<TThreadDownload>();
        m_dispatcher->Task = m_task.get();
        m_dispatcher->Downloader = m_slots.get();
        // Priority belongs to the application and outlives a test, and priorityBalance() changes
        // it, so each test starts from 5 again.
        App().Priority = 5;
    }
    void cleanup()
    {
        // The fetches are stopped while the server and the task they use still exist.
        m_slots->StopAllSlots();
        m_dispatcher.reset();
        m_slots.reset();
        m_task.reset();
        m_server.reset();
    }

    void threeItemsOnTenConnections()
    {
        for (int i = 0; i < 3; ++i)
            add("/slow.htm?" + std::to_string(i), "HTML");
        dispatchCycle();
        QCOMPARE(busy(), 3);
        QCOMPARE(int(m_slots->Slots.size()), 10);
        QCOMPARE(int(m_task->PagesDispatched), 3);
    }

    void loweringConnectionsRemovesOneIdleSlotPerCycle()
    {
        TMVQItem *a = add("/slow.htm?1", "HTML");
        TMVQItem *b = add("/slow.htm?2", "HTML");
        dispatchCycle();
        QCOMPARE(busy(), 2);
        // This sets the wanted number without SetConnections(), so the slots go one per cycle: 10
        // become 9, 8 and so on, down to 4 after six cycles.
        m_slots->tbSocketsPosition = 4;
        for (int expected = 9; expected >= 4; --expected) {
            dispatchCycle();
            QCOMPARE(int(m_slots->Slots.size()), expected);
        }
        // One more cycle shows that the count stops at the wanted number.
        dispatchCycle();
        QCOMPARE(int(m_slots->Slots.size()), 4);
        int holding = 0;
        for (auto &s : m_slots->Slots)
            holding += (s->QItem() == a || s->QItem() == b) ? 1 : 0;
        QCOMPARE(holding, 2); // the fetching slots stayed
        // Raising the number during a run creates the slots at once.
        m_slots->SetConnections(12);
        QCOMPARE(int(m_slots->Slots.size()), 12);
    }

    void priorityBalance_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("order");
        QTest::newRow("0: pages while any waits") << 0 << "PPPRRR";
        QTest::newRow("10: one page, then resources") << 10 << "PRRRPP";
        QTest::newRow("5: pages at most half") << 5 << "PRPRPR";
    }
    void priorityBalance()
    {
        QFETCH(int, priority);
        App().Priority = priority;
        // The queue alternates between page and resource, so the orders PPPRRR and PRRRPP cannot
        // come from the order of adding alone.
        for (int i = 0; i < 3; ++i) {
            add("/p" + std::to_string(i) + ".htm", "HTML");
            add("/r" + std::to_string(i) + ".gif", "Images");
        }
        QString order;
        // PickNext chooses an item but does not start it. The state set in the loop takes the item
        // out of those waiting; without that the same one could come again and the loop would not
        // end.
        while (TMVQItem *it = m_dispatcher->PickNext()) {
            order += it->IsPage() ? QLatin1Char('P') : QLatin1Char('R');
            SetState(it, QItemState::Downloading); // what starting it on a slot does
        }
        QTEST(order, "order");
    }

    void notFoundCountsOnceAsSavedAndOnceAsError()
    {
        // No answer is set up for this path, so the fetch ends in a 404.
        TMVQItem *missing = add("/missing.htm", "HTML");
        TMVQItem *image = add("/b.gif", "Images");
        dispatchCycle();
        finishAll();
        QCOMPARE(int(missing->State()), int(QItemState::Error));
        // The failed page adds to both page counters, the good image to its saved counter alone.
        QCOMPARE(m_task->PagesSaved, int64_t(1));
        QCOMPARE(m_task->PageErrors, int64_t(1));
        QCOMPARE(int(image->State()), int(QItemState::Saved));
        QCOMPARE(m_task->ResourcesSaved, int64_t(1));
        QCOMPARE(m_task->ResourceErrors, int64_t(0));
        QVERIFY(m_task->ZipList.empty()); // intranet mode zips nothing
        QCOMPARE(busy(), 0);
    }

    void completionWaitsForTheParser()
    {
        TMVQItem *page = add("/a.htm", "HTML");
        dispatchCycle();
        finishAll();
        QCOMPARE(int(page->State()), int(QItemState::Saved));
        dispatchCycle();
        QVERIFY(m_task->Status != TaskStatus::DownloadComplete); // the page waits to be parsed
        // The test plays the parser here. With the page parsed nothing is left waiting, so the
        // next cycle may complete the task.
        SetState(page, QItemState::Parsed);
        dispatchCycle();
        QCOMPARE(int(m_task->Status), int(TaskStatus::DownloadComplete));
        QVERIFY(mv::fileExists(m_task->FileName));
        QVERIFY(mv::fileExists(m_task->DwnFile()));
    }
};

MOVREL_TEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
