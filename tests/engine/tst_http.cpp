// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/engine/HttpFetchTest.h"
#include "tests/fixtures/TestHome.h"

using mv::test::FetchResult;
using mv::test::FetchSite;
using mv::test::HttpRequest;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

namespace
{

QByteArray qb(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

std::string str(const QByteArray &b)
{
    return b.toStdString();
}

// Neighbouring bytes differ, so a body that is cut, shifted by a byte or mixed with another does
// not compare equal. pattern(n, 3) starts with a, d, g and pattern(n, 11) with a, l, w. The step
// must not be a multiple of 26, or all bytes would be the same.
QByteArray pattern(int size, int step)
{
    QByteArray b(size, 0);
    for (int i = 0; i < size; ++i)
        b[i] = char('a' + (i * step) % 26);
    return b;
}

// An answer that sends body to GET and only the head to HEAD.
HttpResponse answer(const std::string &codeAndReason, const QByteArray &body)
{
    HttpResponse r = HttpResponse::ok(body);
    r.statusLine = "HTTP/1.0 " + codeAndReason;
    return r;
}

// Gives the exact bytes of a request: CRLF after each line and an empty line at the end. They are
// compared whole, so the order and spelling of the lines count too.
QByteArray head(const QByteArrayList &lines)
{
    return lines.join("\r\n") + "\r\n\r\n";
}

} // namespace

// One fetch over HTTP/1.0: the request bytes, the answers' branches, resume and update.
class TestHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        mv::test::registerFileTypes();
        // UserAgent belongs to the application, so all tests here see it; requestBytes() changes
        // it per row and puts this value back.
        App().UserAgent = "Agent/1";
    }

    void requestBytes_data()
    {
        QTest::addColumn<QByteArray>("url"); // {P} is the server's port
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("proxyUser");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QByteArray>("agent");
        QTest::addColumn<QByteArrayList>("lines"); // of the HEAD request; the GET's are the same

        // The port is not known until the server is running, so the rows hold {P} and
        // requestBytes() fills it in, both in the URL and in the expected lines.
        const QByteArray host = "Host: 127.0.0.1:{P}";
        QTest::newRow("path and query") << QByteArray("http://127.0.0.1:{P}/dir/page.htm?a=1&b=2") << false
                                        << QByteArray() << QByteArray() << QByteArray() << 1 << QByteArray("Agent/1")
                                        << QByteArrayList{"HEAD /dir/page.htm?a=1&b=2 HTTP/1.0",
                                                          host,
                                                          "Accept: */*",
                                                          "User-Agent: Agent/1",
                                                          "Connection: close"};
        // A URL without a path asks for /, and an empty agent leaves the User-Agent line out
        // instead of sending it empty.
        QTest::newRow("scheme and host only")
            << QByteArray("http://127.0.0.1:{P}") << false << QByteArray() << QByteArray() << QByteArray() << 1
            << QByteArray() << QByteArrayList{"HEAD / HTTP/1.0", host, "Accept: */*", "Connection: close"};
        QTest::newRow("site credentials") << QByteArray("http://127.0.0.1:{P}/a.htm") << false << QByteArray("user")
                                          << QByteArray("pa:ss") << QByteArray() << 1 << QByteArray("Agent/1")
                                          << QByteArrayList{"HEAD /a.htm HTTP/1.0",
                                                            host,
                                                            "Authorization: Basic dXNlcjpwYTpzcw==",
                                                            "Accept: */*",
                                                            "User-Agent: Agent/1",
                                                            "Connection: close"};
        // A user name alone is not enough: with no password there is no Authorization line.
        QTest::newRow("user without password")
            << QByteArray("http://127.0.0.1:{P}/a.htm") << false << QByteArray("user") << QByteArray() << QByteArray()
            << 1 << QByteArray() << QByteArrayList{"HEAD /a.htm HTTP/1.0", host, "Accept: */*", "Connection: close"};
        QTest::newRow("credentials stay on the task's host")
            << QByteArray("http://localhost:{P}/a.htm") << false << QByteArray("user") << QByteArray("pass")
            << QByteArray() << 1 << QByteArray()
            << QByteArrayList{"HEAD /a.htm HTTP/1.0", "Host: localhost:{P}", "Accept: */*", "Connection: close"};
        // The item has the same stored date in each row, but mark 3 makes the request send it as
        // If-Modified-Since; the rows with mark 1 leave it out.
        QTest::newRow("update check") << QByteArray("http://127.0.0.1:{P}/a.htm") << false << QByteArray()
                                      << QByteArray() << QByteArray() << 3 << QByteArray()
                                      << QByteArrayList{"HEAD /a.htm HTTP/1.0",
                                                        host,
                                                        "Accept: */*",
                                                        "If-Modified-Since: Sat, 01 Jan 2000 10:00:00 GMT",
                                                        "Connection: close"};
        // Names under .invalid do not resolve, so the request can arrive just by way of the proxy.
        // A proxy needs the whole URL in the request line, here with / added, while Host still
        // names the site.
        QTest::newRow("through a proxy") << QByteArray("http://www.example.invalid") << true << QByteArray()
                                         << QByteArray() << QByteArray("pu") << 1 << QByteArray("Agent/1")
                                         << QByteArrayList{"HEAD http://www.example.invalid/ HTTP/1.0",
                                                           "Host: www.example.invalid",
                                                           "Proxy-Authorization: Basic cHU6cHA=",
                                                           "Accept: */*",
                                                           "User-Agent: Agent/1",
                                                           "Connection: close"};
        // A proxy user is set but no proxy, so these credentials must not reach the site itself.
        QTest::newRow("proxy credentials without a proxy")
            << QByteArray("http://127.0.0.1:{P}/a.htm") << false << QByteArray() << QByteArray() << QByteArray("pu")
            << 1 << QByteArray() << QByteArrayList{"HEAD /a.htm HTTP/1.0", host, "Accept: */*", "Connection: close"};
    }

    void requestBytes()
    {
        QFETCH(QByteArray, url);
        QFETCH(bool, viaProxy);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, proxyUser);
        QFETCH(int, mark);
        QFETCH(QByteArray, agent);
        QFETCH(QByteArrayList, lines);

        TestHttpServer server;
        server.routePrefix("/", [](const HttpRequest &) { return HttpResponse::ok("hello"); });
        const QByteArray port = QByteArray::number(server.port());
        url.replace("{P}", port);
        for (QByteArray &line : lines)
            line.replace("{P}", port);

        FetchSite site(server.url("/"));
        site.task->UserName = str(user);
        site.task->Password = str(password);
        App().UserAgent = str(agent);
        TMVQItem *item = site.add(str(url), uint8_t(mark), "", "Sat, 01 Jan 2000 10:00:00 GMT");
        ThmHTTP http;
        if (viaProxy)
            http.Proxy = server.hostAndPort();
        http.ProxyUsername = str(proxyUser);
        http.ProxyPassword = proxyUser.isEmpty() ? "" : "pp";
        FetchResult r;
        MV_FETCH(http, item, r);
        // Put back before the comparisons: a failing QCOMPARE leaves the method at once and would
        // pass this row's agent on to later tests.
        App().UserAgent = "Agent/1";

        const std::vector<HttpRequest> got = server.requests();
        QCOMPARE(got.size(), size_t(2));
        QCOMPARE(got[0].raw, head(lines));
        QByteArrayList getLines = lines;
        // The four letters of HEAD become GET; everything after them must be the same bytes in
        // both requests.
        getLines[0].replace(0, 4, "GET");
        QCOMPARE(got[1].raw, head(getLines));
        QCOMPARE(got[0].connection + 1, got[1].connection); // every request on its own connection
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(site.fileBytes(str(url)), QByteArray("hello"));
    }

    // A complete fetch: the file, the item, what the component shows and learned.
    void savesBodyAndReports()
    {
        TestHttpServer server;
        const QByteArray body = pattern(30000, 7);
        HttpResponse ok = HttpResponse::ok(body, "image/gif");
        ok.headers.push_back("Server: TestServer/1.0");
        ok.headers.push_back("Last-Modified: Sat, 01 Jan 2000 10:00:00 GMT");
        server.respond("/img/p.gif", ok);
        // This answer is given no Server or Last-Modified line, so values left over from the first
        // fetch would show in the checks at the end.
        server.respond("/plain.gif", HttpResponse::ok("x"));

        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(server.url("/img/p.gif"));
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        QCOMPARE(site.fileBytes(server.url("/img/p.gif")), body);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(r.result, std::string("200 OK"));
        QCOMPARE(r.size, int64_t(body.size()));
        // r holds what the component showed when the fetch ended; by now http itself is back at
        // hsIdle, as checked further down.
        QCOMPARE(int(r.state), int(ThmHTTPState::hsComplete));
        QCOMPARE(r.status, std::string("Connection closed"));
        QCOMPARE(r.bytes, int64_t(body.size()));
        QCOMPARE(r.percent, 100);
        QCOMPARE(http.ServerHeader(), std::string("TestServer/1.0"));
        QVERIFY(http.HadLastModified());
        QCOMPARE(int(http.State()), int(ThmHTTPState::hsIdle));
        // The item's fields are read between LoadFields and ReleaseFields, and the two calls have
        // to stay paired.
        LoadFields(item);
        QCOMPARE(item->LastModified(), std::string("Sat, 01 Jan 2000 10:00:00 GMT"));
        QCOMPARE(item->LocalFile(), site.localFile(server.url("/img/p.gif")));
        ReleaseFields(item);
        QVERIFY(site.strayTempFiles().isEmpty());

        // The component is reused by its slot: the next fetch starts afresh.
        TMVQItem *next = site.add(server.url("/plain.gif"));
        MV_FETCH(http, next, r);
        QCOMPARE(site.fileBytes(server.url("/plain.gif")), QByteArray("x"));
        // The count starts again with each fetch: 1, not 30001.
        QCOMPARE(r.bytes, int64_t(1));
        QCOMPARE(http.ServerHeader(), std::string());
        QVERIFY(!http.HadLastModified());
    }

    // What the slot's Status column shows while a fetch goes on.
    void progressWhileFetching()
    {
        TestHttpServer server;
        // The HEAD is answered without delay, so the time to look at falls into the GET: 1.5
        // seconds without an answer, then 20 pieces of 1000 bytes at 100 ms each, which leaves
        // about two seconds to watch the transfer.
        server.route("/slow.gif", [](const HttpRequest &request) {
            HttpResponse r = HttpResponse::ok(QByteArray(20000, 'z'), "image/gif");
            if (request.method == "GET") {
                r.headDelayMs = 1500; // connected, no answer yet
                r.pieceSize = 1000;
                r.pieceDelayMs = 100;
            }
            return r;
        });
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(server.url("/slow.gif"));
        ThmHTTP http;
        // Returns with the fetch still under way, unlike MV_FETCH, so the test can look at the
        // component meanwhile; finishFetch() collects the outcome later.
        mv::test::startFetch(http, item);
        QTRY_COMPARE_WITH_TIMEOUT(http.Status(), std::string("Waiting for reply..."), 10000);
        // 3000 of 20000 bytes are 15 percent, the lower bound checked below. The percentage is
        // read after this wait, when at least that much has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(http.Bytes() >= 3000, 10000);
        QCOMPARE(int(http.State()), int(ThmHTTPState::hsDownloading));
        QCOMPARE(http.Status(), std::string("Downloading..."));
        QVERIFY(http.Percent() >= 15 && http.Percent() < 100);
        QVERIFY(!http.Finished());
        QTRY_VERIFY_WITH_TIMEOUT(http.Finished(), 30000);
        FetchResult r;
        mv::test::finishFetch(http, item, r);
        QCOMPARE(r.status, std::string("Connection closed"));
        QCOMPARE(r.percent, 100);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
    }

    // The HEAD goes first, and its status decides whether a GET follows and whether the GET's
    // answer counts; methods lists what the server should see.
    void statusBranches_data()
    {
        QTest::addColumn<QByteArray>("headStatus");
        QTest::addColumn<QByteArray>("getStatus");
        QTest::addColumn<QByteArrayList>("methods");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("result");

        const int saved = int(QItemState::Saved), error = int(QItemState::Error);
        const QByteArrayList both{"HEAD", "GET"};
        QTest::newRow("200") << QByteArray("200 OK") << QByteArray("200 OK") << both << saved << QByteArray("200 OK");
        // A GET would succeed here, so a saved file would show that one was sent after all.
        QTest::newRow("404 ends after HEAD") << QByteArray("404 Not Found") << QByteArray("200 OK")
                                             << QByteArrayList{"HEAD"} << error << QByteArray("404 Not Found");
        // The GET goes out and is answered with 200, yet the item stays an error with the HEAD's
        // text: the later success does not undo the 500.
        QTest::newRow("500 to HEAD still GETs") << QByteArray("500 Internal Server Error") << QByteArray("200 OK")
                                                << both << error << QByteArray("500 Internal Server Error");
        QTest::newRow("401 GETs and fails") << QByteArray("401 Unauthorized") << QByteArray("401 Unauthorized") << both
                                            << error << QByteArray("401 Unauthorized");
        // 405 and 501 say that the server does not do HEAD and nothing about the file, so the
        // GET's status becomes the result: 200 saves here, 404 fails in the next row.
        QTest::newRow("405 lets the GET decide")
            << QByteArray("405 Method Not Allowed") << QByteArray("200 OK") << both << saved << QByteArray("200 OK");
        QTest::newRow("501 lets the GET decide") << QByteArray("501 Not Implemented") << QByteArray("404 Not Found")
                                                 << both << error << QByteArray("404 Not Found");
        QTest::newRow("GET failing after a good HEAD") << QByteArray("200 OK") << QByteArray("503 Service Unavailable")
                                                       << both << error << QByteArray("503 Service Unavailable");
        // A 204 has no body by definition but counts as a success, so an empty file is written
        // rather than none.
        QTest::newRow("204 saves an empty file") << QByteArray("204 No Content") << QByteArray("204 No Content") << both
                                                 << saved << QByteArray("204 No Content");
    }

    void statusBranches()
    {
        QFETCH(QByteArray, headStatus);
        QFETCH(QByteArray, getStatus);
        QFETCH(QByteArrayList, methods);
        QFETCH(int, state);
        QFETCH(QByteArray, result);

        TestHttpServer server;
        // The route refers to the locals above, which are declared before the server and so
        // outlive it.
        server.route("/f.htm", [&](const HttpRequest &request) {
            if (request.method == "HEAD")
                return answer(str(headStatus), "");
            // The body repeats the status, which shows in the saved file which answer it came
            // from.
            return answer(str(getStatus), getStatus.startsWith("204") ? QByteArray() : "BODY " + getStatus);
        });
        FetchSite site(server.url("/f.htm"));
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, site.start(), r);

        QByteArrayList sent;
        for (const HttpRequest &request : server.requests())
            sent << qb(request.method);
        QCOMPARE(sent, methods);
        QCOMPARE(int(r.itemState), state);
        QCOMPARE(qb(r.result), result);
        QCOMPARE(int(r.state), int(ThmHTTPState::hsComplete)); // the answers were read normally
        const bool saved = state == int(QItemState::Saved);
        // A failed item leaves no file, although the error answer to its GET had a body.
        QCOMPARE(site.fileExists(server.url("/f.htm")), saved);
        if (saved)
            QCOMPARE(site.fileBytes(server.url("/f.htm")),
                     getStatus.startsWith("204") ? QByteArray() : "BODY " + getStatus);
        QVERIFY(site.strayTempFiles().isEmpty());
    }

    // The item's old result text decides where to resume: "Incomplete (1000 bytes)" with the file
    // on disk asks from byte 999 on, the last one already there. The HEAD and the GET have
    // separate columns because a server may honour the range in one and not in the other.
    void resume_data()
    {
        QTest::addColumn<QByteArray>("previous"); // the item's result text from the last run
        QTest::addColumn<bool>("partialFile");    // the 1000 bytes of that run are on disk
        QTest::addColumn<bool>("headHonours");    // the server answers a ranged HEAD with 206
        QTest::addColumn<bool>("getHonours");     // ... and a ranged GET
        QTest::addColumn<bool>("headRange");      // the HEAD request asks for a range
        QTest::addColumn<bool>("getRange");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<bool>("continued"); // the file is the old one continued, else the new answer

        QTest::newRow("206 continues at 999") << QByteArray("Incomplete (1000 bytes)") << true << true << true << true
                                              << true << QByteArray("206 Partial Content") << true;
        // The HEAD was answered with 200, so the GET drops the range and the whole new file comes.
        QTest::newRow("200 replaces the file") << QByteArray("Incomplete (1000 bytes)") << true << false << false
                                               << true << false << QByteArray("200 OK") << false;
        // The GET asked from 999 but got a 200 with a full body, so appending it would join two
        // different files. The old file is replaced, while the result text stays the 206 of the
        // HEAD.
        QTest::newRow("whole GET after a 206 HEAD replaces the file")
            << QByteArray("Incomplete (1000 bytes)") << true << true << false << true << true
            << QByteArray("206 Partial Content") << false;
        // Without a number there is no place to continue from, so the fetch starts over.
        QTest::newRow("unreadable count: no range") << QByteArray("Incomplete (abc bytes)") << true << true << true
                                                    << false << false << QByteArray("200 OK") << false;
        // The text still speaks of 1000 bytes, but with no file to continue, a range would leave
        // the start missing.
        QTest::newRow("partial file gone: no range") << QByteArray("Incomplete (1000 bytes)") << false << true << true
                                                     << false << false << QByteArray("200 OK") << false;
    }

    void resume()
    {
        QFETCH(QByteArray, previous);
        QFETCH(bool, partialFile);
        QFETCH(bool, headHonours);
        QFETCH(bool, getHonours);
        QFETCH(bool, headRange);
        QFETCH(bool, getRange);
        QFETCH(QByteArray, result);
        QFETCH(bool, continued);

        const QByteArray full = pattern(2000, 3);
        const QByteArray other = pattern(1500, 11); // what the server sends as a whole answer now
        TestHttpServer server;
        server.route("/big.gif", [&](const HttpRequest &request) {
            const std::string range = request.header("Range");
            const bool honours = request.method == "HEAD" ? headHonours : getHonours;
            // Compared without case because the request spells it Bytes=. substr(6) leaves 999-,
            // from which stoi reads 999, so the answer holds the 1001 bytes from 999 to 1999.
            if (honours && mv::startsWithNoCase(range, "bytes=")) {
                const int from = std::stoi(range.substr(6));
                HttpResponse r = answer("206 Partial Content", full.mid(from));
                r.headers.push_back("Content-Range: bytes " + std::to_string(from) + "-1999/2000");
                return r;
            }
            return answer("200 OK", other);
        });
        const std::string url = server.url("/big.gif");
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(url, 1, str(previous));
        QByteArray partial = full.left(1000);
        partial[999] = '#'; // the last byte of a broken transfer is fetched again
        if (partialFile)
            site.writeFile(url, partial);

        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        const std::vector<HttpRequest> got = server.requests();
        QCOMPARE(got.size(), size_t(2));
        // Checked on the raw bytes because the exact spelling counts here, with a capital B and no
        // blank after the colon.
        QCOMPARE(got[0].raw.contains("\r\nRange:Bytes=999-\r\n"), headRange);
        QCOMPARE(got[1].raw.contains("\r\nRange:Bytes=999-\r\n"), getRange);
        QCOMPARE(got[0].hasHeader("Range"), headRange);
        QCOMPARE(got[1].hasHeader("Range"), getRange);
        QCOMPARE(qb(r.result), result);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        // The # put at index 999 does not occur in pattern(), so the file equals full just when
        // that byte was overwritten and the rest joined on without a gap.
        QCOMPARE(site.fileBytes(url), continued ? full : other);
        QVERIFY(site.strayTempFiles().isEmpty());
    }

    // A transfer that breaks keeps what arrived; the next fetch continues it.
    void brokenTransferResumes()
    {
        const QByteArray full = pattern(10000, 5);
        TestHttpServer server;
        bool broken = true;
        server.route("/data.gif", [&](const HttpRequest &request) {
            const std::string range = request.header("Range");
            if (mv::startsWithNoCase(range, "bytes=")) {
                HttpResponse r = answer("206 Partial Content", full.mid(std::stoi(range.substr(6))));
                return r;
            }
            HttpResponse r = answer("200 OK", full);
            // Breaks off the GET after half of the body; the HEAD is answered in full, and so is
            // the second fetch.
            if (broken && request.method == "GET")
                r.dropAfter = 5000;
            return r;
        });
        const std::string url = server.url("/data.gif");
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(url);
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        QCOMPARE(int(r.state), int(ThmHTTPState::hsError));
        // The next fetch takes its starting point from this text, so its form matters: in resume()
        // a count that cannot be read means starting over.
        QCOMPARE(r.result, std::string("Incomplete (5000 bytes)"));
        QCOMPARE(site.fileBytes(url), full.left(5000));
        QCOMPARE(r.itemState, QItemState::Error); // the slot makes a failed fetch an error
        QCOMPARE(r.size, int64_t(10000));

        broken = false;
        SetState(item, QItemState::None); // as Smart Recovery does
        // Emptied so that index 1 below is the GET of the second fetch.
        server.clearRequests();
        MV_FETCH(http, item, r);
        QCOMPARE(server.requests().at(1).header("Range"), std::string("Bytes=4999-"));
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(site.fileBytes(url), full);
        // With 5000 bytes on disk the request asks from 4999, so 10000 - 4999 = 5001 bytes come
        // and one byte is fetched twice.
        QCOMPARE(r.bytes, int64_t(5001));
    }

    void update_data()
    {
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("304 makes it Updated without GET") << true;
        QTest::newRow("changed file is fetched again") << false;
    }

    void update()
    {
        QFETCH(bool, unchanged);
        const std::string stamp = "Sat, 01 Jan 2000 10:00:00 GMT";
        const std::string newer = "Sun, 02 Jan 2000 10:00:00 GMT";
        TestHttpServer server;
        server.route("/u.htm", [&](const HttpRequest &request) {
            // The 304 goes out just when the date arrives exactly as stored, so a changed or
            // missing If-Modified-Since would bring a 200 with the NEW body.
            if (unchanged && request.header("If-Modified-Since") == stamp) {
                HttpResponse r;
                r.statusLine = "HTTP/1.0 304 Not Modified";
                return r;
            }
            HttpResponse r = answer("200 OK", "NEW");
            r.headers.push_back("Last-Modified: " + newer);
            return r;
        });
        const std::string url = server.url("/u.htm");
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(url, mv::mark::Update, "200 OK", stamp);
        site.writeFile(url, "OLD");
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        const std::vector<HttpRequest> got = server.requests();
        // A 304 to the HEAD settles the matter, so no GET follows; a changed file takes both
        // requests, and each carries the stored date.
        QCOMPARE(got.size(), size_t(unchanged ? 1 : 2));
        for (const HttpRequest &request : got)
            QCOMPARE(request.header("If-Modified-Since"), stamp);
        QCOMPARE(int(r.state), int(ThmHTTPState::hsComplete));
        QCOMPARE(int(r.itemState), int(unchanged ? QItemState::Updated : QItemState::Saved));
        QCOMPARE(r.result, std::string(unchanged ? "304 Not Modified" : "200 OK"));
        QCOMPARE(site.fileBytes(url), QByteArray(unchanged ? "OLD" : "NEW"));
        LoadFields(item);
        // After a 304 the old date stays; after a new file the server's newer date replaces it,
        // ready for the next update.
        QCOMPARE(item->LastModified(), unchanged ? stamp : newer);
        ReleaseFields(item);
    }

    // The name of the length line is matched with its case. The GET's answer has the lower-case
    // form in both rows, so 999 can come from the HEAD alone; without it the size is the 11 bytes
    // of the body.
    void headerWords_data()
    {
        QTest::addColumn<QByteArray>("headLength"); // the HEAD answer's length line
        QTest::addColumn<qint64>("size");
        QTest::newRow("lower-case content-length is not read") << QByteArray("content-length: 999") << qint64(11);
        QTest::newRow("Content-Length is read") << QByteArray("Content-Length: 999") << qint64(999);
    }

    void headerWords()
    {
        QFETCH(QByteArray, headLength);
        QFETCH(qint64, size);
        TestHttpServer server;
        server.route("/w.htm", [&](const HttpRequest &request) {
            HttpResponse r;
            r.headers = {request.method == "HEAD" ? str(headLength) : "content-length: 11"};
            r.body = "eleven byte";
            return r;
        });
        FetchSite site(server.url("/w.htm"));
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, site.start(), r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(r.size, int64_t(size));
        QCOMPARE(site.fileBytes(server.url("/w.htm")), QByteArray("eleven byte"));
    }

    void locationCutAtBlank()
    {
        TestHttpServer server;
        // The Location value ends at its first blank, so /new.htm is asked for and not a path with
        // the words in it. A path without a host stays on the same server.
        server.respond("/old.htm", HttpResponse::redirect("/new.htm trailing words"));
        server.respond("/new.htm", HttpResponse::ok("moved here"));
        FetchSite site(server.url("/old.htm"));
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, site.start(), r);
        // Two requests reach the new address, as many as a fetch without a redirect sends.
        QCOMPARE(server.requestsFor("/new.htm").size(), size_t(2));
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        // Saved under the item's own name, where links to it point.
        QCOMPARE(site.fileBytes(server.url("/old.htm")), QByteArray("moved here"));
        QVERIFY(!site.fileExists(server.url("/new.htm")));
    }
};

MOVREL_TEST_MAIN(TestHttp)
#include "tst_http.moc"
