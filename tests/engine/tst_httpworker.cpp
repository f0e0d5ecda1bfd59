// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <atomic>

#include <QSemaphore>
#include <QTimer>

#include "engine/MVThreadHTTP.h"
#include "tests/engine/HttpFetchTest.h"
#include "tests/fixtures/TestHome.h"

using mv::test::FetchResult;
using mv::test::FetchSite;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

namespace
{

// Holds the fetch worker in its last step (the slot's OnFinished) until the test lets it go;
// let go at the latest when the test ends, so that the worker can be joined.
struct LastStepGate {
    QSemaphore gate;
    std::atomic<int> entered{0};
    std::atomic<bool> done{false};
    void hold()
    {
        ++entered;
        gate.acquire();
        done = true;
    }
};

struct Release {
    LastStepGate &g;
    ~Release() { g.gate.release(100); }
};

} // namespace

// The fetch worker's Busy flag, which the slot's Stop waits on and the worker's join relies on:
// set from Start until the fetch's last step is over, never cleared under the next fetch.
class TestHttpWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { mv::test::registerFileTypes(); }

    void stopWaitsForTheLastStep()
    {
        TestHttpServer server;
        server.respond("/a.gif", HttpResponse::ok("a"));
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(server.url("/a.gif"));
        LastStepGate last;
        ThmHTTP http;
        const Release release{last};
        QObject timers;
        http.OnFinished = [&last] { last.hold(); };
        mv::test::startFetch(http, item);
        QTRY_VERIFY_WITH_TIMEOUT(last.entered.load() == 1, 30000);
        QVERIFY(http.Finished()); // the slot may take the component back now...
        QTimer::singleShot(200, &timers, [&last] { last.gate.release(); });
        http.Stop(); // ...but a stop still waits for the worker's last step (its events run)
        QVERIFY(last.done.load());
        QVERIFY(!http.ThreadHTTP->Busy);
        FetchResult r;
        mv::test::finishFetch(http, item, r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
    }

    void nextFetchStaysBusy()
    {
        // The slot starts its next fetch while the worker is still in the last step of the
        // one before: the end of that step leaves the new fetch Busy.
        TestHttpServer server;
        server.respond("/a.gif", HttpResponse::ok("a"));
        server.route("/slow.gif", [](const mv::test::HttpRequest &) {
            HttpResponse r = HttpResponse::ok(QByteArray(2000, 's'), "image/gif");
            r.pieceSize = 100;
            r.pieceDelayMs = 20;
            return r;
        });
        FetchSite site(server.url("/"));
        TMVQItem *first = site.add(server.url("/a.gif"));
        TMVQItem *second = site.add(server.url("/slow.gif"));
        LastStepGate last;
        ThmHTTP http;
        const Release release{last};
        std::atomic<int> fetches{0};
        http.OnFinished = [&] {
            if (++fetches == 1)
                last.hold();
        };
        mv::test::startFetch(http, first);
        QTRY_VERIFY_WITH_TIMEOUT(last.entered.load() == 1, 30000);
        FetchResult r;
        mv::test::finishFetch(http, first, r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        mv::test::startFetch(http, second);
        last.gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/slow.gif").empty(), 30000); // past the last step
        QVERIFY(http.ThreadHTTP->Busy);
        QVERIFY(!http.Finished());
        QTRY_VERIFY_WITH_TIMEOUT(http.Finished(), 30000);
        mv::test::finishFetch(http, second, r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(site.fileBytes(server.url("/slow.gif")), QByteArray(2000, 's'));
        QTRY_VERIFY_WITH_TIMEOUT(!http.ThreadHTTP->Busy, 10000);
        http.Stop();
    }
};

MOVREL_TEST_MAIN(TestHttpWorker)
#include "tst_httpworker.moc"
