// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QtNetwork/QTcpServer>

#include "engine/MVThreadHTTP.h"
#include "engine/hmHTTPClient.h"
#include "platform/MVFiles.h"
#include "tests/engine/HttpFetchTest.h"
#include "tests/fixtures/TestHome.h"

using mv::test::FetchResult;
using mv::test::FetchSite;
using mv::test::HttpRequest;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

// Lets the test tables hold an HttpResponse in a QVariant, as addColumn and QFETCH need. The macro
// specializes a Qt template and so has to stand outside any namespace, ahead of its first use.
Q_DECLARE_METATYPE(mv::test::HttpResponse)

namespace
{

// This and str() carry the length along, so bytes after an embedded zero survive the conversion
// either way.
QByteArray qb(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

std::string str(const QByteArray &b)
{
    return b.toStdString();
}

// An answer with just the given headers. Unlike HttpResponse::ok, it announces no length for its
// body, so a test can leave Content-Length out, repeat it or make it wrong.
HttpResponse withHeaders(std::vector<std::string> headers, const QByteArray &body = {})
{
    HttpResponse r;
    r.headers = std::move(headers);
    r.body = body;
    return r;
}

// The requests in the order of arrival, each as "HEAD /path". Comparing the whole list also
// catches a request too many or one out of order.
QByteArrayList methodsAndPaths(const TestHttpServer &server)
{
    QByteArrayList out;
    for (const HttpRequest &r : server.requests())
        out << qb(r.method + " " + r.path);
    return out;
}

} // namespace

// One fetch when things go wrong: unreachable servers, hostile answers, redirections, stops,
// files that cannot be made and the profile's size limits. None of them may stop the run.
class TestHttpFaults : public QObject
{
    Q_OBJECT

    // The run goes on: the same component fetches the next item normally.
    void fetchesNextNormally(TestHttpServer &server, FetchSite &site, ThmHTTP &http)
    {
        // The limits a caller has set on the site and the component stay in force here; the 4-byte
        // body fits under them. A setting that breaks every fetch, such as a bad proxy, has to be
        // undone before the call.
        server.respond("/next.gif", HttpResponse::ok("next"));
        TMVQItem *next = site.add(server.url("/next.gif"));
        FetchResult r;
        MV_FETCH(http, next, r);
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(site.fileBytes(server.url("/next.gif")), QByteArray("next"));
    }

private slots:
    void initTestCase() { mv::test::registerFileTypes(); }

    void clientErrors_data()
    {
        QTest::addColumn<QByteArray>("url"); // {P} the server's port, {C} a closed port
        QTest::addColumn<QByteArray>("proxy");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("messageBox");

        QTest::newRow("connection refused") << QByteArray("http://127.0.0.1:{C}/x.htm") << QByteArray()
                                            << QByteArray("[10061] Connection refused") << QByteArray();
        QTest::newRow("unresolvable host") << QByteArray("http://nonexistent.invalid/x.htm") << QByteArray()
                                           << QByteArray("Error resolving remote host") << QByteArray();
        // The one row that expects a dialog. Its text is the status with the URL directly behind
        // it; an empty last column means that no dialog may appear.
        QTest::newRow("not http") << QByteArray("ftp://127.0.0.1/x.htm") << QByteArray() << QByteArray("Invalid URL")
                                  << QByteArray("Invalid URLftp://127.0.0.1/x.htm");
        QTest::newRow("proxy without port") << QByteArray("http://127.0.0.1:{P}/x.htm") << QByteArray("127.0.0.1")
                                            << QByteArray("Proxy port is required") << QByteArray();
        QTest::newRow("stall before the head") << QByteArray("http://127.0.0.1:{P}/slowhead.htm") << QByteArray()
                                               << QByteArray("Operation timed out") << QByteArray();
        QTest::newRow("stall after the head") << QByteArray("http://127.0.0.1:{P}/stall.htm") << QByteArray()
                                              << QByteArray("Operation timed out") << QByteArray();
        QTest::newRow("reset by peer") << QByteArray("http://127.0.0.1:{P}/reset.htm") << QByteArray()
                                       << QByteArray("[10054] Connection reset by peer") << QByteArray();
    }

    // Sets up the answers of every row and lets the row's URL pick one. The fetch has to end in an
    // error with the same text in the component's status and in the item's result, leave no file,
    // and let the component go on.
    void clientErrors()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, proxy);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, messageBox);

        // Records the dialogs, so that their number and text can be checked; it has to exist
        // before the fetch starts.
        mv::test::RecordingUI ui;
        TestHttpServer server;
        HttpResponse slowHead = HttpResponse::ok("late");
        // 20 seconds are far longer than the TimeOut set below, so the timeout has to end the
        // fetch before the answer comes.
        slowHead.headDelayMs = 20000;
        server.respond("/slowhead.htm", slowHead);
        server.route("/stall.htm", [](const HttpRequest &request) {
            HttpResponse r = HttpResponse::ok("0123456789");
            // The HEAD is answered at once. The stall then falls into the GET's body, after its
            // head has been received.
            if (request.method == "GET")
                r.bodyDelayMs = 20000;
            return r;
        });
        server.route("/reset.htm", [](const HttpRequest &request) {
            HttpResponse r = HttpResponse::ok("0123456789");
            // The HEAD gets a normal answer, so the reset hits the GET, before a byte of its
            // answer is sent.
            r.reset = request.method == "GET";
            r.dropAfter = r.reset ? 0 : -1;
            r.headDelayMs = r.reset ? 50 : 0; // the request is read before the reset
            return r;
        });
        quint16 closedPort = 0;
        {
            // Port 0 makes the system choose a free port. The number is read while the probe
            // listens; the end of the block closes the probe, and a connection to that port is
            // then refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        url.replace("{P}", QByteArray::number(server.port())).replace("{C}", QByteArray::number(closedPort));

        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(str(url));
        ThmHTTP http;
        http.TimeOut = 1;
        http.Proxy = str(proxy);
        FetchResult r;
        MV_FETCH(http, item, r);
        QCOMPARE(int(r.state), int(ThmHTTPState::hsError));
        QCOMPARE(qb(r.status), status);
        QCOMPARE(int(r.itemState), int(QItemState::Error));
        QCOMPARE(qb(r.result), status);
        // Network errors stay silent. A dialog for each of them would hold up a run over many
        // items.
        QCOMPARE(ui.ui.messages.size(), size_t(messageBox.isEmpty() ? 0 : 1));
        if (!messageBox.isEmpty()) {
            QCOMPARE(qb(ui.ui.messages[0].text), messageBox);
            QCOMPARE(int(ui.ui.messages[0].type), int(TMsgDlgType::mtError));
        }
        QVERIFY(!site.fileExists(str(url)));
        // With the portless proxy still set, the next fetch would fail as well.
        http.Proxy.clear();
        fetchesNextNormally(server, site, http);
    }

    // Each row gives one answer to the HEAD and one to the GET. Where the bad answer is the
    // HEAD's, the GET's is a good one, so a fetch that overlooked the fault would save the file
    // and fail the row.
    void hostileAnswers_data()
    {
        QTest::addColumn<HttpResponse>("headAnswer");
        QTest::addColumn<HttpResponse>("getAnswer");
        QTest::addColumn<qint64>("resourceMax"); // the profile's limit, 0 none
        QTest::addColumn<qint64>("bodyLimit");   // the component's own limit
        QTest::addColumn<QByteArray>("result");  // contained in the item's result text; empty: Saved
        QTest::addColumn<QByteArray>("saved");   // the file when Saved

        // 2,147,483,648 bytes, far above what these rows send in full, so the component's own
        // limit stays out of the way except in the endless-body rows.
        const qint64 big = qint64(1) << 31;
        const HttpResponse fine = HttpResponse::ok("0123456789", "image/gif");
        QTest::newRow("negative Content-Length") << withHeaders({"Content-Length: -5"}) << fine << qint64(0) << big
                                                 << QByteArray("Invalid answer from the server") << QByteArray();
        QTest::newRow("negative Content-Length on GET")
            << fine << withHeaders({"Content-Length: -5"}, "0123456789") << qint64(0) << big
            << QByteArray("Invalid answer from the server") << QByteArray();
        // 23 digits, more than a signed 64-bit number holds (its largest has 19). The value has to
        // be refused, not wrapped or cut down to some plausible length; the expected text quotes
        // its beginning.
        QTest::newRow("overflowing Content-Length")
            << withHeaders({"Content-Length: 99999999999999999999999"}) << fine << qint64(0) << big
            << QByteArray("Content-Length: 9999999999") << QByteArray();
        QTest::newRow("doubled Content-Length")
            << withHeaders({"Content-Length: 10", "Content-Length: 20"}) << fine << qint64(0) << big
            << QByteArray("conflicting Content-Length") << QByteArray();
        // Repeats that agree leave no doubt about the length, so the body is accepted.
        QTest::newRow("repeated equal Content-Length is sound")
            << withHeaders({"Content-Length: 10", "Content-Length: 10"})
            << withHeaders({"Content-Length: 10", "Content-Length: 10"}, "0123456789") << qint64(0) << big
            << QByteArray() << QByteArray("0123456789");
        // Raw bytes, because the server's own chunking would write a valid size. "zz" is no
        // hexadecimal number, so the length of the chunk cannot be known.
        QTest::newRow("bad chunk size")
            << withHeaders({"Transfer-Encoding: chunked"})
            << HttpResponse::rawBytes("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n")
            << qint64(0) << big << QByteArray("Invalid answer from the server") << QByteArray();
        HttpResponse chunked = HttpResponse::ok("");
        // ok("") announces a length for the empty body, which would contradict the chunks, so its
        // headers are dropped. The 30 bytes then go out as four chunks of 7 and one of 2.
        chunked.headers = {};
        chunked.chunked = true;
        chunked.chunkSize = 7;
        chunked.body = "a body sent in pieces of seven";
        QTest::newRow("chunked body is decoded") << withHeaders({"Transfer-Encoding: chunked"}) << chunked << qint64(0)
                                                 << big << QByteArray() << QByteArray("a body sent in pieces of seven");
        QTest::newRow("status line that is not HTTP")
            << HttpResponse::rawBytes("FOO 200 OK\r\nContent-Length: 3\r\n\r\nabc") << fine << qint64(0) << big
            << QByteArray("Invalid answer from the server") << QByteArray();
        // One line of 7 + 65,536 characters tests the limit on a line's length; the next row has
        // short lines and tests the limit on their number.
        QTest::newRow("64 KiB header line")
            << withHeaders({"X-Big: " + std::string(64 * 1024, 'a')}) << fine << qint64(0) << big
            << QByteArray("Response header line too long") << QByteArray();
        std::vector<std::string> many;
        for (int i = 0; i < 5000; ++i)
            many.push_back("X-Header-" + std::to_string(i) + ": " + std::to_string(i));
        QTest::newRow("thousands of headers") << withHeaders(many) << fine << qint64(0) << big
                                              << QByteArray("Too many response header lines") << QByteArray();
        HttpResponse endless;
        // 2^40 bytes cannot be received in the time of a test, so the fetch ends only if the limit
        // is applied while the body is still coming.
        endless.fillBytes = qint64(1) << 40;
        QTest::newRow("endless body, profile limit")
            << withHeaders({}) << endless << qint64(100000) << big
            << QByteArray("Refused: the body is larger than 100000 bytes") << QByteArray();
        // The profile sets no limit here, so the component's BodyLimit of 2^20 = 1,048,576 bytes
        // takes effect, and the message names that number.
        QTest::newRow("endless body, default limit")
            << withHeaders({}) << endless << qint64(0) << qint64(1 << 20)
            << QByteArray("Refused: the body is larger than 1048576 bytes") << QByteArray();
        // The length 17 is given because the data contains zero bytes; without it the array would
        // end at the first one.
        const QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17);
        HttpResponse compressed = HttpResponse::ok(gzip, "image/gif");
        compressed.headers.push_back("Content-Encoding: gzip");
        // The file has to equal the bytes sent: the Content-Encoding header does not lead to
        // decompression.
        QTest::newRow("unasked gzip is kept as sent")
            << compressed << compressed << qint64(0) << big << QByteArray() << gzip;
    }

    // An empty expected text means that the file is saved with the row's bytes. Otherwise the item
    // has to end in an error without a local file. In both cases no temporary file may be left and
    // the component has to work for the next item.
    void hostileAnswers()
    {
        QFETCH(HttpResponse, headAnswer);
        QFETCH(HttpResponse, getAnswer);
        QFETCH(qint64, resourceMax);
        QFETCH(qint64, bodyLimit);
        QFETCH(QByteArray, result);
        QFETCH(QByteArray, saved);

        TestHttpServer server;
        // Capturing by reference works here because the fetched answers are declared before the
        // server and so outlive it.
        server.route("/h.gif",
                     [&](const HttpRequest &request) { return request.method == "HEAD" ? headAnswer : getAnswer; });
        FetchSite site(server.url("/"));
        site.task->Profile.ResourceSizeMax = resourceMax;
        TMVQItem *item = site.add(server.url("/h.gif"));
        ThmHTTP http;
        http.BodyLimit = bodyLimit;
        FetchResult r;
        MV_FETCH(http, item, r);
        if (result.isEmpty()) {
            QCOMPARE(qb(r.result), QByteArray("200 OK"));
            QCOMPARE(int(r.itemState), int(QItemState::Saved));
            QCOMPARE(site.fileBytes(server.url("/h.gif")), saved);
        } else {
            // Contained, not equal: several rows give just the part of the message that names the
            // fault.
            QVERIFY2(qb(r.result).contains(result), r.result.c_str());
            QCOMPARE(int(r.itemState), int(QItemState::Error));
            QVERIFY(!site.fileExists(server.url("/h.gif")));
        }
        QVERIFY(site.strayTempFiles().isEmpty());
        fetchesNextNormally(server, site, http);
    }

    // A range answer that does not continue where it was asked to would make a wrong file.
    void rangeAnswerFromElsewhere()
    {
        const QByteArray full(2000, 'f');
        TestHttpServer server;
        server.route("/r.gif", [&](const HttpRequest &) {
            HttpResponse r = HttpResponse::ok(full, "image/gif");
            r.statusLine = "HTTP/1.0 206 Partial Content";
            // The range begins at 0 although 999 was asked for. Appended to the partial file, the
            // answer would repeat its beginning.
            r.headers.push_back("Content-Range: bytes 0-1999/2000");
            return r;
        });
        const std::string url = server.url("/r.gif");
        FetchSite site(server.url("/"));
        // Other letters than the server's, so that any overwritten or added byte shows in the
        // comparison at the end.
        const QByteArray partial(1000, 'p');
        site.writeFile(url, partial);
        TMVQItem *item = site.add(url, 1, "Incomplete (1000 bytes)");
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        // Request 0 is the HEAD and request 1 the GET. The earlier result names 1000 bytes, and
        // the range starts one below that number, at 999.
        QCOMPARE(server.requests().at(1).header("Range"), std::string("Bytes=999-"));
        QCOMPARE(int(r.itemState), int(QItemState::Error));
        QCOMPARE(r.result, std::string("Invalid answer from the server (Content-Range does not continue the file)"));
        // The refusal costs nothing already downloaded: the partial file keeps its bytes.
        QCOMPARE(site.fileBytes(url), partial);
        QVERIFY(site.strayTempFiles().isEmpty());
    }

    // Text from outside never adds lines to a request.
    void lineBreaksStayOutOfRequests()
    {
        TestHttpServer server;
        // The prefix catches any path, so the request is answered and recorded however the line
        // breaks in the URL are written.
        server.routePrefix("/", [](const HttpRequest &) { return HttpResponse::ok("x"); });
        FetchSite site(server.url("/"));
        // The breaks enter at three places: the item's URL, its stored date and, below, the user
        // agent. The Update mark makes the fetch send the date as If-Modified-Since.
        TMVQItem *item = site.add(server.url("/a\r\nX-Injected: 1 b.htm"), mv::mark::Update, "", "T\rX-Date: 2");
        App().UserAgent = "Agent\r\nX-Agent: 3";
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        // The user agent is global. It is cleared before the checks, since a failed QCOMPARE
        // returns from the test at once.
        App().UserAgent.clear();
        const std::vector<HttpRequest> got = server.requests();
        QCOMPARE(got.size(), size_t(2));
        // In the URL a break is kept in escaped form: CR LF becomes %0D%0A and a space %20, so the
        // request line still has its three parts.
        QCOMPARE(got[0].requestLine, std::string("HEAD /a%0D%0AX-Injected:%201%20b.htm HTTP/1.0"));
        // In header values the breaks are dropped: "Agent", CR LF and "X-Agent: 3" become the
        // single value "AgentX-Agent: 3". Comparing the complete list proves that no extra line
        // was sent.
        QCOMPARE(got[0].headerLines,
                 (std::vector<std::string>{"Host: " + server.hostAndPort(),
                                           "Accept: */*",
                                           "User-Agent: AgentX-Agent: 3",
                                           "If-Modified-Since: TX-Date: 2",
                                           "Connection: close"}));
    }

    // Stopping in the middle of a body has to keep what has arrived and record its size in the
    // item, so that a later fetch can continue from there.
    void stopDuringSlowBody()
    {
        TestHttpServer server;
        server.route("/slow.gif", [](const HttpRequest &) {
            HttpResponse r = HttpResponse::ok(QByteArray(1000000, 's'), "image/gif");
            r.pieceSize = 1000;
            r.pieceDelayMs = 50; // the whole body would take close to a minute
            return r;
        });
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(server.url("/slow.gif"));
        ThmHTTP http;
        mv::test::startFetch(http, item);
        // Waits for at least two pieces, so the stop falls inside the body and the partial file is
        // not empty.
        QTRY_VERIFY_WITH_TIMEOUT(http.Bytes() >= 2000, 20000);
        http.Stop();
        // Checked without waiting: Stop() returns with the fetch already ended and the component
        // idle.
        QCOMPARE(int(http.State()), int(ThmHTTPState::hsIdle));
        QCOMPARE(http.Status(), std::string("Operation has been canceled"));
        QVERIFY(!http.ThreadHTTP || !http.ThreadHTTP->Busy); // the worker has ended its fetch
        LoadFields(item);
        const QByteArray kept = site.fileBytes(server.url("/slow.gif"));
        // The upper bound proves that the stop came before the body was complete; the comparison
        // after it shows that no byte was damaged.
        QVERIFY(kept.size() >= 2000 && kept.size() < 1000000);
        QCOMPARE(kept, QByteArray(kept.size(), 's'));
        // The number has to be the size of the file on disk, as the offset of a later range
        // request is taken from this text.
        QCOMPARE(item->DownloadResult(), "Incomplete (" + std::to_string(kept.size()) + " bytes)");
        // A stopped item is not a failed one: it stays in Downloading.
        QCOMPARE(int(item->State()), int(QItemState::Downloading));
        ReleaseFields(item);
        // The server learns of the closed connection through its own event loop, so this needs a
        // wait while the checks above do not.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 10000);
        QVERIFY(site.strayTempFiles().isEmpty());
    }

    void stopRightAfterStart()
    {
        TestHttpServer server;
        server.respond("/s.gif", HttpResponse::ok("s"));
        FetchSite site(server.url("/"));
        TMVQItem *item = site.add(server.url("/s.gif"));
        ThmHTTP http;
        // Stop() comes right behind the start, when the worker may have got to any point of its
        // work. Repeating it with the same item and component catches different moments, and each
        // round has to end idle and finished.
        for (int i = 0; i < 20; ++i) {
            mv::test::startFetch(http, item);
            http.Stop();
            QCOMPARE(int(http.State()), int(ThmHTTPState::hsIdle));
            QVERIFY(http.Finished());
        }
        fetchesNextNormally(server, site, http);
    }

    void redirects_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("result"); // contained in the item's result; empty: Saved
        QTest::addColumn<QByteArrayList>("requests");

        // The redirection is resolved with HEAD requests, and the GET then goes straight to the
        // final address without asking the first one again.
        const QByteArrayList followed{"HEAD /dir/r.htm", "HEAD /dir/target.htm", "GET /dir/target.htm"};
        for (const char *code : {"301 Moved Permanently",
                                 "302 Found",
                                 "303 See Other",
                                 "307 Temporary Redirect",
                                 "308 Permanent Redirect"})
            QTest::newRow(code) << QByteArray(code) << QByteArray("/dir/target.htm") << QByteArray() << followed;
        // Resolved against the address of the redirecting page: "target.htm" beside /dir/r.htm is
        // /dir/target.htm.
        QTest::newRow("relative location")
            << QByteArray("302 Found") << QByteArray("target.htm") << QByteArray() << followed;
        // loop-b leads back to loop-a, which has been visited, so the loop is noticed before a
        // fourth request goes out.
        QTest::newRow("loop") << QByteArray("302 Found") << QByteArray("/dir/loop-a.htm")
                              << QByteArray("Redirection loop")
                              << QByteArrayList{"HEAD /dir/r.htm", "HEAD /dir/loop-a.htm", "HEAD /dir/loop-b.htm"};
        // Five redirections are followed, from r to c1 and on to c5. The one to c6 would be the
        // sixth and is refused.
        QTest::newRow("too many") << QByteArray("302 Found") << QByteArray("/dir/c1.htm")
                                  << QByteArray("Too many redirections")
                                  << QByteArrayList{"HEAD /dir/r.htm",
                                                    "HEAD /dir/c1.htm",
                                                    "HEAD /dir/c2.htm",
                                                    "HEAD /dir/c3.htm",
                                                    "HEAD /dir/c4.htm",
                                                    "HEAD /dir/c5.htm"};
        // A redirection to another scheme is refused on the answer itself, so the one HEAD is the
        // only request.
        QTest::newRow("to https") << QByteArray("301 Moved Permanently") << QByteArray("https://127.0.0.1/x.htm")
                                  << QByteArray("Redirection refused") << QByteArrayList{"HEAD /dir/r.htm"};
        QTest::newRow("to ftp") << QByteArray("302 Found") << QByteArray("ftp://127.0.0.1/x.htm")
                                << QByteArray("Redirection refused") << QByteArrayList{"HEAD /dir/r.htm"};
    }

    void redirects()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, result);
        QFETCH(QByteArrayList, requests);

        TestHttpServer server;
        server.respond("/dir/r.htm", HttpResponse::redirect(str(location), str(code)));
        server.respond("/dir/target.htm", HttpResponse::ok("target"));
        server.redirectLoop("/dir/loop-a.htm", "/dir/loop-b.htm");
        // The chain is longer than the client may follow: c6 exists and redirects too, so a step
        // too many would appear in the request list.
        for (int i = 1; i <= 6; ++i)
            server.redirect("/dir/c" + std::to_string(i) + ".htm", "/dir/c" + std::to_string(i + 1) + ".htm");
        FetchSite site(server.url("/dir/r.htm"));
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, site.start(), r);
        QCOMPARE(methodsAndPaths(server), requests);
        const std::string own = server.url("/dir/r.htm");
        if (result.isEmpty()) {
            QCOMPARE(int(r.itemState), int(QItemState::Saved));
            QCOMPARE(site.fileBytes(own), QByteArray("target"));
            // The content is filed under the address the item was made for; the address it came
            // from gets no file.
            QVERIFY(!site.fileExists(server.url("/dir/target.htm")));
        } else {
            QCOMPARE(int(r.itemState), int(QItemState::Error));
            QVERIFY2(qb(r.result).contains(result), r.result.c_str());
            QVERIFY(!site.fileExists(own));
        }
    }

    void redirectKeepsCredentialsHome()
    {
        TestHttpServer server;
        // The same server under another host name, so the redirection leaves the host for which
        // the credentials were given, while the test still sees the requests of both.
        server.respond("/private.htm", HttpResponse::redirect(server.urlFor("localhost", "/public.htm")));
        server.respond("/public.htm", HttpResponse::ok("public"));
        FetchSite site(server.url("/private.htm"));
        site.task->UserName = "user";
        site.task->Password = "secret";
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, site.start(), r);
        const std::vector<HttpRequest> got = server.requests();
        QCOMPARE(got.size(), size_t(3));
        // The first request has to carry the credentials. Otherwise their absence from the two
        // that follow would prove nothing.
        QCOMPARE(got[0].header("Authorization"), std::string("Basic dXNlcjpzZWNyZXQ="));
        QCOMPARE(got[1].hostName(), std::string("localhost"));
        QVERIFY(!got[1].hasHeader("Authorization"));
        QVERIFY(!got[2].hasHeader("Authorization"));
        QCOMPARE(int(r.itemState), int(QItemState::Saved));
        QCOMPARE(site.fileBytes(server.url("/private.htm")), QByteArray("public"));
    }

    // The local file cannot be made because a plain file has the name of its folder. The error has
    // to reach the user once and the item's result with the same text.
    void fileCannotBeCreated()
    {
        mv::test::RecordingUI ui;
        TestHttpServer server;
        server.respond("/sub/x.gif", HttpResponse::ok("x"));
        FetchSite site(server.url("/"));
        const std::string url = server.url("/sub/x.gif");
        const std::string path = site.localFile(url);
        // A file where the folder of the local file should be.
        const QString folder = QFileInfo(QString::fromStdString(path)).path();
        // The folder above has to exist, or the blocking file could not be created either.
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        TMVQItem *item = site.add(url);
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        const std::string text = "Error: Failed to create file: " + path;
        QCOMPARE(ui.ui.messages.size(), size_t(1));
        QCOMPARE(ui.ui.messages[0].text, text);
        QCOMPARE(int(ui.ui.messages[0].type), int(TMsgDlgType::mtError));
        QCOMPARE(ui.ui.beeps, 1);
        QCOMPARE(int(r.itemState), int(QItemState::Error));
        QCOMPARE(r.result, text);
        // The failure comes before the GET, so no body is requested that could not be stored.
        QCOMPARE(methodsAndPaths(server), QByteArrayList{"HEAD /sub/x.gif"});
        // /next.gif lies outside the blocked folder and can be saved.
        fetchesNextNormally(server, site, http);
    }

    // The answer has 200 bytes in every row, and a limit of 0 means none. The request count tells
    // when the refusal came: 1 when the announced length decided after the HEAD, 2 when the body
    // had to be fetched first.
    void sizeLimits_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qint64>("pageMin");
        QTest::addColumn<qint64>("pageMax");
        QTest::addColumn<qint64>("resourceMin");
        QTest::addColumn<qint64>("resourceMax");
        QTest::addColumn<bool>("announced");    // the answer has a Content-Length
        QTest::addColumn<QByteArray>("result"); // empty: Saved
        QTest::addColumn<int>("requests");

        QTest::newRow("within the limits") << QByteArray("/r.gif") << qint64(0) << qint64(0) << qint64(100)
                                           << qint64(300) << true << QByteArray() << 2;
        QTest::newRow("above the resource limit")
            << QByteArray("/r.gif") << qint64(0) << qint64(0) << qint64(0) << qint64(100) << true
            << QByteArray("Refused: 200 bytes, more than the limit of 100 bytes") << 1;
        QTest::newRow("below the resource minimum")
            << QByteArray("/r.gif") << qint64(0) << qint64(0) << qint64(500) << qint64(0) << true
            << QByteArray("Refused: 200 bytes, less than the minimum of 500 bytes") << 1;
        QTest::newRow("above the page limit")
            << QByteArray("/p.htm") << qint64(0) << qint64(100) << qint64(0) << qint64(0) << true
            << QByteArray("Refused: 200 bytes, more than the limit of 100 bytes") << 1;
        // No size can meet a minimum of 300 and a maximum of 100 together, so this file is saved
        // only if the page limits are not applied to it.
        QTest::newRow("page limits leave resources alone") << QByteArray("/r.gif") << qint64(300) << qint64(100)
                                                           << qint64(0) << qint64(0) << true << QByteArray() << 2;
        QTest::newRow("unannounced body above the limit")
            << QByteArray("/r.gif") << qint64(0) << qint64(0) << qint64(0) << qint64(100) << false
            << QByteArray("Refused: the body is larger than 100 bytes") << 2;
        // That a body is too small is known only at its end, so this message can name the exact
        // size, unlike the one for a body that is cut off above the limit.
        QTest::newRow("unannounced body below the minimum")
            << QByteArray("/r.gif") << qint64(0) << qint64(0) << qint64(500) << qint64(0) << false
            << QByteArray("Refused: 200 bytes, less than the minimum of 500 bytes") << 2;
    }

    void sizeLimits()
    {
        QFETCH(QByteArray, path);
        QFETCH(qint64, pageMin);
        QFETCH(qint64, pageMax);
        QFETCH(qint64, resourceMin);
        QFETCH(qint64, resourceMax);
        QFETCH(bool, announced);
        QFETCH(QByteArray, result);
        QFETCH(int, requests);

        TestHttpServer server;
        HttpResponse answer = HttpResponse::ok(QByteArray(200, 'b'));
        // Replacing the headers removes Content-Length. The .gif rows then carry the type
        // text/html and still fall under the resource limits.
        if (!announced)
            answer.headers = {"Content-Type: text/html"};
        server.respond(str(path), answer);
        FetchSite site(server.url("/"));
        site.task->Profile.PageSizeMin = pageMin;
        site.task->Profile.PageSizeMax = pageMax;
        site.task->Profile.ResourceSizeMin = resourceMin;
        site.task->Profile.ResourceSizeMax = resourceMax;
        const std::string url = server.url(str(path));
        TMVQItem *item = site.add(url);
        ThmHTTP http;
        FetchResult r;
        MV_FETCH(http, item, r);
        QCOMPARE(int(server.requestCount()), requests);
        if (result.isEmpty()) {
            QCOMPARE(int(r.itemState), int(QItemState::Saved));
            QCOMPARE(site.fileBytes(url), QByteArray(200, 'b'));
        } else {
            QCOMPARE(int(r.itemState), int(QItemState::Error));
            QCOMPARE(qb(r.result), result);
            QVERIFY(!site.fileExists(url));
        }
        // The rows refused after the GET have already received body bytes, and these may not stay
        // behind in a temporary file.
        QVERIFY(site.strayTempFiles().isEmpty());
    }

    // A body's fresh file that a killed run left beside an existing file goes with the next
    // fetch of that file; two bodies of one file at once each get a fresh file of their own.
    void freshFileOfAKilledRunIsTakenOver()
    {
        QTemporaryDir dir;
        const std::string target = dir.path().toStdString() + "/page.htm";
        // The target has to exist before, as the leftover is tested beside a file that is already
        // there.
        QVERIFY(mv::writeFileAtomic(target, "old").ok());
        // Lists the temporary files by their name pattern. The names start with a dot, so QDir
        // leaves them out on Unix unless Hidden is given.
        const auto fresh = [&dir] {
            return QDir(dir.path()).entryList({QStringLiteral(".movrel-*")}, QDir::Files | QDir::Hidden);
        };
        QStringList left;
        {
            // The block ends without a Commit, and the destructor then removes the temporary file,
            // which a killed process could not do. A copy is therefore made inside the block and
            // put back under the old name after it.
            mv::HttpBody killed;
            QVERIFY(killed.Open(target, 0).ok());
            QVERIFY(killed.Write("part", 4));
            left = fresh();
            QCOMPARE(left.size(), 1);
            QVERIFY(QFile::copy(dir.filePath(left[0]), dir.filePath(QStringLiteral("kept"))));
        } // the process dies here: its file stays (a copy stands for it)
        // QFile::rename does not overwrite, so this also proves that the destructor has removed
        // the original.
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("kept")), dir.filePath(left[0])));
        mv::HttpBody first, second;
        QVERIFY(first.Open(target, 0).ok());
        QVERIFY(second.Open(target, 0).ok());
        // A leftover still there would make three. One file would mean that the second Open had
        // taken the first body's file, which is in use.
        QCOMPARE(fresh().size(), 2);
        QVERIFY(first.Write("one", 3));
        QVERIFY(second.Write("two", 3));
        // The commits run one after the other, and the later one decides the content: "two"
        // replaces "one", and neither leaves its temporary file.
        QVERIFY(first.Commit().ok());
        QVERIFY(second.Commit().ok());
        QCOMPARE(fresh(), QStringList());
        QCOMPARE(mv::readWholeFile(target).valueOr(""), std::string("two"));
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT is included at the end,
// where the class is complete.
MOVREL_TEST_MAIN(TestHttpFaults)
#include "tst_httpfaults.moc"
