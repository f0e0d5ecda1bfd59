// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <chrono>

#include "core/MVWriteFailure.h"
#include "engine/MVThreadHTTP.h"
#include "tests/engine/HttpFetchTest.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/TestHome.h"

using mv::test::FetchResult;
using mv::test::FetchSite;
using mv::test::HttpRequest;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

Q_DECLARE_METATYPE(mv::test::HttpResponse)

namespace
{

QByteArray qb(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

// A body of `size` bytes sent `piece` bytes at a time, `delayMs` apart; endless when size < 0.
HttpResponse paced(int64_t size, int piece, int delayMs)
{
    HttpResponse r;
    r.headers = {"Content-Type: image/gif"};
    if (size >= 0)
        r.headers.push_back("Content-Length: " + std::to_string(size));
    r.fillBytes = size >= 0 ? size : int64_t(1) << 40;
    r.pieceSize = piece;
    r.pieceDelayMs = delayMs;
    return r;
}

} // namespace

// The bounds of one fetch against servers that never finish: a body that trickles, a fetch
// that takes too long in all, and bodies larger than any file may be. Each ends the item in
// Error with a result that says why, leaves nothing half-written, and the run goes on.
class TestHttpLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { mv::test::registerFileTypes(); }

    void slowAndEndlessBodies_data()
    {
        QTest::addColumn<HttpResponse>("answer");
        QTest::addColumn<int>("timeOut");       // seconds
        QTest::addColumn<int>("overall");       // the fetch's bound in seconds, 0 the default
        QTest::addColumn<qint64>("bodyLimit");  // the component's own size limit
        QTest::addColumn<QByteArray>("result"); // the item's result text; empty: Saved
        QTest::addColumn<int>("requests");      // HEAD and GET, or HEAD alone

        const qint64 big = qint64(1) << 31;
        // 20 bytes a second: under 1 KB/s for the whole time-out.
        QTest::newRow("trickle") << paced(100000, 2, 100) << 1 << 0 << big
                                 << QByteArray("Operation timed out (less than 1024 bytes a second for 1 second)") << 2;
        // Fast enough for the rate, but never ending.
        QTest::newRow("endless, too long in all")
            << paced(-1, 8192, 50) << 5 << 2 << big
            << QByteArray("Operation timed out (the fetch took longer than 2 seconds)") << 2;
        // A slow body that is fast enough and ends in time is taken.
        QTest::newRow("slow but steady") << paced(10000, 1000, 200) << 2 << 0 << big << QByteArray() << 2;
        QTest::newRow("endless, size limit") << paced(-1, 65536, 0) << 60 << 0 << qint64(1 << 20)
                                             << QByteArray("Refused: the body is larger than 1048576 bytes") << 2;
        // An announced length beyond the limit is refused before the body comes.
        QTest::newRow("announced beyond the size limit")
            << paced(5000000, 65536, 0) << 60 << 0 << qint64(1 << 20)
            << QByteArray("Refused: 5000000 bytes, more than the limit of 1048576 bytes") << 1;
    }

    void slowAndEndlessBodies()
    {
        QFETCH(HttpResponse, answer);
        QFETCH(int, timeOut);
        QFETCH(int, overall);
        QFETCH(qint64, bodyLimit);
        QFETCH(QByteArray, result);
        QFETCH(int, requests);

        TestHttpServer server;
        server.respond("/slow.gif", answer);
        server.respond("/next.gif", HttpResponse::ok("next", "image/gif"));
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(server.url("/slow.gif"));
        ThmHTTP http;
        http.TimeOut = timeOut;
        http.OverallTimeOut = overall;
        http.BodyLimit = bodyLimit;
        FetchResult r;
        const auto started = std::chrono::steady_clock::now();
        MV_FETCH(http, item, r);
        const auto took = std::chrono::steady_clock::now() - started;
        QCOMPARE(int(server.requestsFor("/slow.gif").size()), requests);
        if (result.isEmpty()) {
            QCOMPARE(int(r.itemState), int(QItemState::Saved));
            QCOMPARE(site.fileBytes(server.url("/slow.gif")).size(), 10000);
        } else {
            QCOMPARE(qb(r.result), result);
            QCOMPARE(int(r.itemState), int(QItemState::Error));
            QVERIFY(!site.fileExists(server.url("/slow.gif")));
            // It ended at its bound, not long after.
            QVERIFY2(took < std::chrono::seconds(std::max(timeOut, overall) + 8), "the fetch took far too long");
        }
        QVERIFY(site.strayTempFiles().isEmpty());

        // The run goes on: the same component fetches the next item normally.
        TMVQItem *next = site.add(server.url("/next.gif"));
        MV_FETCH(http, next, r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(site.fileBytes(server.url("/next.gif")), QByteArray("next"));
    }

    // A body that cannot be written (the disk, here a file-size limit, is full): nothing cut
    // short stays, a partial file of an earlier run stays as it was for a later run to
    // continue, and the item is neither saved nor failed: it waits for the next run.
    void bodyOnFullDisk_data()
    {
        QTest::addColumn<int>("partial"); // bytes an earlier run left, 0 none
        QTest::newRow("new file") << 0;
        QTest::newRow("continued file") << 1000;
    }
    void bodyOnFullDisk()
    {
        QFETCH(int, partial);
        const QByteArray whole = QByteArray(200000, 'w');
        TestHttpServer server;
        server.route("/big.gif", [&](const HttpRequest &request) {
            const std::string range = request.header("Range");
            HttpResponse r = HttpResponse::ok(range.empty() ? whole : whole.mid(partial - 1), "image/gif");
            if (!range.empty())
                r.statusLine = "HTTP/1.0 206 Partial Content";
            return r;
        });
        const std::string url = server.url("/big.gif");
        FetchSite site(server.url("/"));
        const QByteArray earlier(partial, 'w');
        if (partial > 0)
            site.writeFile(url, earlier);
        TMVQItem *item =
            site.add(url, 1, partial > 0 ? "Incomplete (" + std::to_string(partial) + " bytes)" : std::string());
        ThmHTTP http;
        FetchResult r;
        {
            mv::test::FileSizeLimit limit(50000);
            QVERIFY(limit.set());
            MV_FETCH(http, item, r);
        }
        QVERIFY(http.WriteFailed());
        QVERIFY(mv::writeFailurePending(site.task.get()));
        const std::string reported = mv::takeWriteFailure(site.task.get());
        QCOMPARE(qb(reported), qb("Disk full: " + site.localFile(url)));
        QCOMPARE(int(r.itemState), int(QItemState::Downloading)); // not Error: the stop releases it
        if (partial > 0) {
            QCOMPARE(qb(r.result), QByteArray("Incomplete (1000 bytes)"));
            QCOMPARE(site.fileBytes(url), earlier);
        } else {
            QCOMPARE(qb(r.result), qb(reported));
            QVERIFY(!site.fileExists(url));
        }
        QVERIFY(site.strayTempFiles().isEmpty());

        // With room again the same item is fetched whole.
        MV_FETCH(http, item, r);
        QVERIFY(!http.WriteFailed());
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(site.fileBytes(url), whole);
    }

    // The bound of a whole fetch is ten of its time-outs unless set.
    void defaultOverallBound()
    {
        TestHttpServer server;
        server.respond("/endless.gif", paced(-1, 8192, 50));
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(server.url("/endless.gif"));
        ThmHTTP http;
        QCOMPARE(http.TimeOut, 300);
        QCOMPARE(http.OverallTimeOut, 0);
        http.TimeOut = 1;
        FetchResult r;
        MV_FETCH(http, item, r);
        QCOMPARE(qb(r.result), QByteArray("Operation timed out (the fetch took longer than 10 seconds)"));
        QCOMPARE(int(r.itemState), int(QItemState::Error));
    }
};

MOVREL_TEST_MAIN(TestHttpLimits)
#include "tst_httplimits.moc"
