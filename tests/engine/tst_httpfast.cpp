// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "core/TMVApp.h"
#include "engine/MVThreadHTTP.h"
#include "tests/engine/HttpFetchTest.h"
#include "tests/fixtures/TestHome.h"

using mv::test::FetchResult;
using mv::test::FetchSite;
using mv::test::HttpRequest;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Fills n bytes with a repeatable pattern, so the server's copy, the partial file on disk and the
// expected file can each be made by a separate call. With seed 'f' (102) index 0 gives 102, index
// 1 gives 115 and index 97 gives 102 + 1261 + 1 = 1364, which wraps to 84. The i / 97 term breaks
// the period of 256 that i * 13 has alone, so a piece joined at a wrong offset shows up in a
// comparison.
QByteArray bytes(int n, char seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 13 + i / 97);
    return b;
}

// Sent as Last-Modified and compared as text with If-Modified-Since, so a client gets a 304 only
// by returning the date exactly as it received it.
const std::string Dated = "Tue, 01 Dec 2026 10:00:00 GMT";

// One answer of each kind the fetch meets, served by path.
void serveAnswers(TestHttpServer &s)
{
    const QByteArray file = bytes(3000, 'f');
    // The handlers run after this function has returned, so they hold the file by value.
    // QByteArray shares its data between copies, which keeps that cheap.
    auto dated = [file](const HttpRequest &request) {
        if (request.header("If-Modified-Since") == Dated) {
            HttpResponse r;
            r.statusLine = "HTTP/1.0 304 Not Modified";
            r.headers = {"Last-Modified: " + Dated};
            return r;
        }
        HttpResponse r = HttpResponse::ok(file, "image/gif");
        r.headers.push_back("Last-Modified: " + Dated);
        return r;
    };
    s.route("/plain.gif", dated);
    s.route("/dated.gif", dated);
    // No Content-Length here: the end of the body is known from the chunks alone. 3000 bytes in
    // chunks of 700 make four full chunks and a last one of 200.
    s.route("/chunked.gif", [file](const HttpRequest &) {
        HttpResponse r;
        r.headers = {"Content-Type: image/gif"};
        r.body = file;
        r.chunked = true;
        r.chunkSize = 700;
        return r;
    });
    // The part of the 3,000-byte file from `from` on, as a 206 answer.
    const auto partial = [file](int from) {
        // The end of a Content-Range is inclusive: from = 1000 gives a length of 2000 and "bytes
        // 1000-2999/3000".
        HttpResponse r;
        r.statusLine = "HTTP/1.0 206 Partial Content";
        r.body = file.mid(from);
        r.headers = {"Content-Type: image/gif", "Content-Length: " + std::to_string(3000 - from),
                     "Content-Range: bytes " + std::to_string(from) + "-2999/3000"};
        return r;
    };
    // The match is on the exact header text. A request for another offset gets the whole file with
    // a 200, and the row that expects a 206 then fails.
    s.route("/ranged.gif", [file, partial](const HttpRequest &request) {
        if (request.header("Range") != "Bytes=1000-")
            return HttpResponse::ok(file, "image/gif");
        return partial(1000);
    });
    s.route("/norange.gif", [file](const HttpRequest &) { return HttpResponse::ok(file, "image/gif"); });
    // Answers a range request from byte 500 whatever offset was asked, so a client that has 1000
    // bytes would write 500 of them twice if it did not compare the offsets.
    s.route("/badrange.gif", [file, partial](const HttpRequest &request) {
        if (request.header("Range").empty())
            return HttpResponse::ok(file, "image/gif");
        return partial(500);
    });
    s.route("/big.gif", [](const HttpRequest &) { return HttpResponse::ok(bytes(9000, 'b'), "image/gif"); });
    // The same size as /big.gif but without an announced length, so a size limit can take effect
    // only while the body arrives.
    s.route("/bigchunked.gif", [](const HttpRequest &) {
        HttpResponse r;
        r.headers = {"Content-Type: image/gif"};
        r.body = bytes(9000, 'c');
        r.chunked = true;
        return r;
    });
    s.route("/error.gif", [](const HttpRequest &) {
        HttpResponse r = HttpResponse::status("500 Internal Server Error");
        r.headers = {"Content-Type: text/html"}; // no length: the body's bytes give the size
        return r;
    });
    s.redirect("/moved.gif", "/plain.gif", "301 Moved Permanently");
    // Two hops: /twice.gif leads to /moved.gif, which leads to /plain.gif.
    s.redirect("/twice.gif", "/moved.gif");
    s.redirectLoop("/loopa.gif", "/loopb.gif");
    // ok() announces the 3 bytes of the body, and the added header then says 4.
    s.route("/twolengths.gif", [](const HttpRequest &) {
        HttpResponse r = HttpResponse::ok("abc", "image/gif");
        r.headers.push_back("Content-Length: 4");
        return r;
    });
}

// What a fetch leaves: the item's state, result, size and date, and the local file.
struct Outcome {
    // No real state is expected to be -1, so the default Outcome stands for a fetch that did not
    // finish.
    int state = -1;
    std::string result, lastModified;
    int64_t size = 0;
    QByteArray file;
    bool fileExists = false;
    // The defaulted comparison covers each member, the file's bytes included, and takes in a
    // member added later without a change here. show() has to be extended by hand.
    bool operator==(const Outcome &) const = default;
};

// Text for a failure message. The file appears as its byte count, so two outcomes that print alike
// can still differ in content.
QString show(const Outcome &o)
{
    return QStringLiteral("state %1, \"%2\", size %3, date \"%4\", file %5 (%6 bytes)")
        .arg(o.state)
        .arg(QString::fromStdString(o.result))
        .arg(o.size)
        .arg(QString::fromStdString(o.lastModified))
        .arg(o.fileExists ? u"kept"_s : u"none"_s)
        .arg(o.file.size());
}

} // namespace

// Fast mode's one GET per URL on kept connections against paced mode's HEAD and GET, each on
// a connection of its own: the same item, the same file, whatever the server answers.
class TestHttpFast : public QObject
{
    Q_OBJECT

    struct Case {
        // What the item and the disk hold before the fetch. The defaults describe an item without
        // an earlier result, and a sizeMax of 0 sets no limit.
        uint8_t mark = 1;
        std::string result, lastModified;
        int partial = 0; // bytes of the local file an earlier run left
        int64_t sizeMax = 0;
    };

    // Runs one fetch in the given mode and collects what it leaves. The site and the component are
    // new in each call, so the second mode cannot profit from files or item fields of the first;
    // the server is the caller's and is shared by both modes.
    Outcome fetchOnce(TestHttpServer &server, const std::string &path, const Case &c, bool fast)
    {
        // The mode is a global setting, made before the component exists and its fetch starts.
        App().FastMode = fast;
        FetchSite site(server.url("/"));
        site.task->Profile.ResourceSizeMax = c.sizeMax;
        TMVQItem *item = site.add(server.url(path), c.mark, c.result, c.lastModified);
        // A prefix of the very bytes that serveAnswers() serves, so a correct continuation from
        // offset 1000 gives the full 3000-byte file again.
        if (c.partial > 0)
            site.writeFile(server.url(path), bytes(3000, 'f').left(c.partial));
        ThmHTTP http;
        FetchResult r;
        mv::test::startFetch(http, item);
        // The wait keeps the event loop running. After 30 seconds the empty Outcome goes back; its
        // empty result matches no row's expected text, so the caller's check fails rather than
        // hangs.
        if (!QTest::qWaitFor([&] { return http.Finished(); }, 30000))
            return {};
        mv::test::finishFetch(http, item, r);
        Outcome o;
        o.state = int(r.itemState);
        o.result = r.result;
        o.size = r.size;
        // The date is read between LoadFields and ReleaseFields, which bracket the access to the
        // item's stored fields.
        LoadFields(item);
        o.lastModified = item->LastModified();
        ReleaseFields(item);
        o.fileExists = site.fileExists(server.url(path));
        o.file = site.fileBytes(server.url(path));
        // The note goes into the compared text, so a temporary file left by one mode alone makes
        // the outcomes differ.
        if (!site.strayTempFiles().isEmpty())
            o.result += " (stray temporary file)";
        return o;
    }

private slots:
    void initTestCase() { mv::test::registerFileTypes(); }
    // Qt Test calls this after each row, also after a failed one, so a check that returns early
    // cannot leave fast mode on for the next test.
    void cleanup() { App().FastMode = false; }

    // The result column is matched as a prefix, because some texts go on with a part that changes
    // from run to run, such as a URL with the server's port after "Redirection loop: ".
    void sameOutcomeAsPaced_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("lastModified");
        QTest::addColumn<int>("partial");
        QTest::addColumn<qint64>("sizeMax");
        QTest::addColumn<QString>("result"); // of both modes
        QTest::newRow("200 with a length and a date") << u"/plain.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0) << u"200 OK"_s;
        QTest::newRow("200 chunked") << u"/chunked.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0) << u"200 OK"_s;
        QTest::newRow("404") << u"/missing.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0) << u"404 Not Found"_s;
        QTest::newRow("500 without a length")
            << u"/error.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0) << u"500 Internal Server Error"_s;
        QTest::newRow("301 to a file") << u"/moved.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0) << u"200 OK"_s;
        QTest::newRow("302 then 301") << u"/twice.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0) << u"200 OK"_s;
        QTest::newRow("redirection loop") << u"/loopa.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0) << u"Redirection loop: "_s;
        // An update of a complete file: all 3000 bytes are on disk and the stored date equals the
        // server's, so the answer is a 304 and the file has to stay.
        QTest::newRow("304 to an update")
            << u"/dated.gif"_s << int(mv::mark::Update) << u"200 OK"_s << QString::fromStdString(Dated) << 3000
            << qint64(0) << u"304 Not Modified"_s;
        // The range starts one below the number in the earlier result: 1001 gives "Bytes=1000-",
        // which is just where the 1000 bytes on disk end.
        QTest::newRow("206 continues a partial file")
            << u"/ranged.gif"_s << 1 << u"Incomplete (1001 bytes)"_s << u""_s << 1000 << qint64(0) << u"206 Partial Content"_s;
        QTest::newRow("200 to a range replaces the partial file")
            << u"/norange.gif"_s << 1 << u"Incomplete (1001 bytes)"_s << u""_s << 1000 << qint64(0) << u"200 OK"_s;
        QTest::newRow("206 from elsewhere is refused")
            << u"/badrange.gif"_s << 1 << u"Incomplete (1001 bytes)"_s << u""_s << 1000 << qint64(0)
            << u"Invalid answer from the server (Content-Range does not continue the file)"_s;
        // This row and the next have the same limit and body size. Here the announced 9000 bytes
        // are enough to refuse; the chunked body is refused once more than 5000 bytes have come,
        // so its text names no total.
        QTest::newRow("over the size limit by its length")
            << u"/big.gif"_s << 1 << u""_s << u""_s << 0 << qint64(5000) << u"Refused: 9000 bytes, more than the limit of 5000 bytes"_s;
        QTest::newRow("over the size limit by its body")
            << u"/bigchunked.gif"_s << 1 << u""_s << u""_s << 0 << qint64(5000) << u"Refused: the body is larger than 5000 bytes"_s;
        QTest::newRow("two lengths") << u"/twolengths.gif"_s << 1 << u""_s << u""_s << 0 << qint64(0)
                                     << u"Invalid answer from the server (conflicting Content-Length)"_s;
    }
    void sameOutcomeAsPaced()
    {
        QFETCH(QString, path);
        QFETCH(int, mark);
        QFETCH(QString, previous);
        QFETCH(QString, lastModified);
        QFETCH(int, partial);
        QFETCH(qint64, sizeMax);
        QFETCH(QString, result);
        const Case c{uint8_t(mark), previous.toStdString(), lastModified.toStdString(), partial, sizeMax};
        // Each row runs against a server that closes after an answer and against one that keeps
        // connections. A new server for each pass starts the request log and the connection
        // numbers afresh.
        for (const bool keepAlive : {false, true}) {
            TestHttpServer server;
            server.setKeepAlive(keepAlive);
            serveAnswers(server);
            const Outcome paced = fetchOnce(server, path.toStdString(), c, false);
            // The paced outcome is checked against the table first. Without this, two modes that
            // failed in the same way would count as equal.
            QVERIFY2(QString::fromStdString(paced.result).startsWith(result), qPrintable(show(paced)));
            for (const HttpRequest &r : server.requests())
                QVERIFY2(r.version == "HTTP/1.0" && r.header("Connection") == "close", r.requestLine.c_str());
            // Drops the paced requests. They would fail the GET and HTTP/1.1 checks below, and
            // front() would name a paced connection.
            server.clearRequests();
            const Outcome fast = fetchOnce(server, path.toStdString(), c, true);
            QVERIFY2(fast == paced, qPrintable(show(fast) + u" against "_s + show(paced)));
            for (const HttpRequest &r : server.requests()) {
                QVERIFY2(r.method == "GET" && r.version == "HTTP/1.1", r.requestLine.c_str());
                QCOMPARE(r.header("Connection"), std::string("keep-alive"));
                // Where the server keeps connections, the hops of a redirection have to stay on
                // the connection of the first fast request. The paths of the redirection loop are
                // left out of this check.
                if (keepAlive && r.path.find("loop") == std::string::npos)
                    QCOMPARE(r.connection, server.requests().front().connection);
            }
        }
    }

    void keptConnectionCarriesTheFetches()
    {
        App().FastMode = true;
        TestHttpServer server;
        server.setKeepAlive(true);
        serveAnswers(server);
        FetchSite site(server.url("/"));
        site.task->Profile.ResourceSizeMax = 5000;
        // One component for the whole list, since the kept connection passes from one fetch to the
        // next through it.
        ThmHTTP http;
        // One connection for every answer with a known end; a refused body is abandoned with
        // its connection, and the next fetch opens another one.
        const std::vector<std::pair<std::string, QItemState>> fetches{
            {"/plain.gif", QItemState::Saved},   {"/missing.gif", QItemState::Error}, {"/moved.gif", QItemState::Saved},
            {"/chunked.gif", QItemState::Saved}, {"/big.gif", QItemState::Error},     {"/error.gif", QItemState::Error},
            {"/dated.gif", QItemState::Saved}};
        // The order of the list decides the connection numbers checked below: /big.gif is the last
        // on connection 1, /error.gif has connection 2 to itself and /dated.gif opens connection
        // 3.
        for (const auto &[path, state] : fetches) {
            TMVQItem *item = site.add(server.url(path));
            FetchResult r;
            MV_FETCH(http, item, r);
            QVERIFY2(r.itemState == state, qPrintable(QString::fromStdString(path + ": " + r.result)));
        }
        QVERIFY(!site.fileExists(server.url("/big.gif")));
        const std::vector<HttpRequest> sent = server.requests();
        QCOMPARE(sent.size(), fetches.size() + 1); // the redirection is a request of its own
        // The refused body ends the first connection; the error page without a length ends
        // the second (its end is the connection's end).
        QCOMPARE(server.connectionCount(), 3);
        for (const HttpRequest &r : sent)
            QCOMPARE(r.connection, r.path == "/error.gif" ? 2 : r.path == "/dated.gif" ? 3 : 1);
    }

    void serverEndsKeptConnections()
    {
        // A server that answers HTTP/1.0 and closes, one that closes after two answers, and a
        // kept connection closed unanswered: each fetch still ends as it should.
        App().FastMode = true;
        TestHttpServer server;
        server.setKeepAlive(true, 2);
        serveAnswers(server);
        FetchSite site(server.url("/"));
        ThmHTTP http;
        FetchResult r;
        // The query gives each round its own URL while the route is still found by the path. Five
        // fetches at two answers a connection need 2 + 2 + 1, so three connections.
        for (int i = 0; i < 5; ++i) {
            TMVQItem *item = site.add(server.url("/plain.gif?" + std::to_string(i)));
            MV_FETCH(http, item, r);
            QCOMPARE(int(r.itemState), int(QItemState::Saved));
        }
        QCOMPARE(server.connectionCount(), 3); // two answers a connection

        // The kept connection goes unanswered: the request is sent again on a new one, once.
        TestHttpServer kept;
        kept.setKeepAlive(true);
        serveAnswers(kept);
        const QByteArray file = bytes(3000, 'f');
        kept.route("/flaky.gif", [file](const HttpRequest &request) {
            HttpResponse r = HttpResponse::ok(file, "image/gif");
            // Connection 1 is the one /plain.gif has used before, so the first request for
            // /flaky.gif meets silence on a kept connection and the repeat on connection 2 is
            // answered.
            r.unanswered = request.connection == 1;
            return r;
        });
        kept.route("/never.gif", [](const HttpRequest &) {
            HttpResponse r;
            r.unanswered = true;
            return r;
        });
        FetchSite keptSite(kept.url("/"));
        // This fetch has to come first: it leaves connection 1 open, so that the next request goes
        // out on a kept connection and not on a new one.
        TMVQItem *first = keptSite.add(kept.url("/plain.gif"));
        MV_FETCH(http, first, r);
        TMVQItem *flaky = keptSite.add(kept.url("/flaky.gif"));
        MV_FETCH(http, flaky, r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(keptSite.fileBytes(kept.url("/flaky.gif")), file);
        QCOMPARE(kept.requestsFor("/flaky.gif").size(), size_t(2));
        QCOMPARE(kept.connectionCount(), 2);
        // The fetch after it keeps the new connection: a fresh one is asked for once.
        TMVQItem *after = keptSite.add(kept.url("/plain.gif?after"));
        MV_FETCH(http, after, r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(kept.connectionCount(), 2);
        QCOMPARE(kept.requests().back().connection, 2);
        // The first request goes out on kept connection 2 and the repeat on a new one. That one is
        // unanswered too, and the fetch ends in an error after two requests instead of trying on.
        TMVQItem *never = keptSite.add(kept.url("/never.gif"));
        MV_FETCH(http, never, r);
        QCOMPARE(int(r.itemState), int(QItemState::Error));
        QCOMPARE(r.result, std::string("Connection closed without an answer"));
        QCOMPARE(kept.requestsFor("/never.gif").size(), size_t(2));

        TestHttpServer plain; // HTTP/1.0, one answer a connection
        serveAnswers(plain);
        FetchSite other(plain.url("/"));
        // The component is still in fast mode and asks for a kept connection, but this server
        // closes after each answer, so three fetches make three connections.
        for (int i = 0; i < 3; ++i) {
            TMVQItem *item = other.add(plain.url("/chunked.gif?" + std::to_string(i)));
            MV_FETCH(http, item, r);
            QCOMPARE(int(r.itemState), int(QItemState::Saved));
        }
        QCOMPARE(plain.connectionCount(), 3);
    }
};

MOVREL_TEST_MAIN(TestHttpFast)
#include "tst_httpfast.moc"
