// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// A run's manners, kept in its task: --wait between the requests of one connection, --tries for
// a server that resets the connection (never for a 404), --header and --load-cookies for their
// own hosts only, --save-cookies with what the site set, and robots.txt.
#include <atomic>
#include <memory>

#include <QtTest>

#include "tests/cli/CliHarness.h"

using namespace Qt::StringLiterals;
using namespace mv::test;
using namespace mv::test::cli;

namespace
{

HttpResponse page(const QByteArray &html)
{
    return HttpResponse::ok(html, "text/html");
}

// The body is filler under an image type. The tests here look at requests and at whether a file
// arrived, never at the picture itself.
HttpResponse picture(const QByteArray &bytes = QByteArray(64, 'g'))
{
    return HttpResponse::ok(bytes, "image/gif");
}

// Goes from the task file to its URL list and returns the result of the first entry whose URL ends
// with urlEnd, so a caller need not know the server's port. The text for a missing entry matches
// none of the results the tests look for, and it shows up in the failure message.
QString entryResult(const QString &taskFile, const QString &urlEnd)
{
    for (const ListEntry &e : readUrlList(dwnFileOf(taskFile)))
        if (e.url.endsWith(urlEnd))
            return e.result;
    return u"(not listed)"_s;
}

} // namespace

// Every test starts its own Cli, so the first task file is the one its own get made. m_work is
// shared by all tests and data rows, so each copy needs a folder name of its own.
class TestCliPolite : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // Only builds the path; nothing is created on disk here.
    QString dir(const QString &name) const { return m_work.filePath(name); }

private slots:
    // A failure here makes Qt Test skip the other tests, so a program that was not built is
    // reported once and not as a failed run in each test.
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    // The gaps between the requests of the one connection, measured where they arrive, hold at
    // least the wait; the task keeps it, so that a later run waits as well.
    void waitPacesTheRequestsOfAConnection_data()
    {
        QTest::addColumn<QStringList>("options");
        // The task stores milliseconds, the option takes seconds: 0.3 becomes "300". An empty
        // expectation stands for a key without a value.
        QTest::addColumn<QString>("storedWait");
        QTest::addColumn<QString>("storedRandom");
        QTest::addColumn<int>("leastGapMs"); // the least gap the wait allows, less a margin
        // The margins: 300 ms less 50 gives 250, and for the random row 0.5 * 300 = 150 ms less 30
        // gives 120. The two rows also cover both spellings, "--wait 0.3" and "--wait=0.3".
        QTest::newRow("wait") << QStringList{u"--wait"_s, u"0.3"_s} << u"300"_s << QString() << 250;
        // 0.5 to 1.5 times the wait: never below 0.15 s.
        QTest::newRow("random wait") << QStringList{u"--wait=0.3"_s, u"--random-wait"_s} << u"300"_s << u"1"_s << 120;
    }
    void waitPacesTheRequestsOfAConnection()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, storedWait);
        QFETCH(QString, storedRandom);
        QFETCH(int, leastGapMs);
        TestHttpServer server;
        // The page and its two pictures, with robots.txt, make the four requests that checkGaps
        // needs at the least.
        server.respond("/", page("<html><body><img src=\"a.gif\"><img src=\"b.gif\"></body></html>"));
        server.respond("/a.gif", picture());
        server.respond("/b.gif", picture());
        Cli cli;
        // One connection, because the wait holds for each connection by itself: requests of two
        // would mix at the server and their gaps would prove nothing. The row's tag names the
        // folder, so "random wait" becomes "wait-random-wait".
        const QStringList get =
            QStringList{u"get"_s,
                        QString::fromStdString(server.url()),
                        u"--to"_s,
                        dir(u"wait-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')),
                        u"--connections"_s,
                        u"1"_s}
            + options;
        QCOMPARE(cli.run(get).exitCode, 0);
        const QString taskFile = cli.taskFiles().value(0);
        QCOMPARE(taskValue(taskFile, "Wait"), storedWait);
        QCOMPARE(taskValue(taskFile, "Random Wait"), storedRandom);

        // A failed check returns from the lambda only; it is recorded, and the test function goes
        // on after the call.
        auto checkGaps = [&server, leastGapMs](const char *what) {
            const std::vector<HttpRequest> requests = server.requests();
            QVERIFY2(requests.size() >= 4, what); // robots.txt, then each file (HEAD and GET, or one GET)
            // Starts at 1 because a gap needs a request before it: four requests give three gaps.
            // Without the size check above, an empty log would pass.
            for (size_t i = 1; i < requests.size(); ++i) {
                const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests[i].received
                                                                                       - requests[i - 1].received);
                QVERIFY2(gap.count() >= leastGapMs,
                         qPrintable(QString::fromLatin1(what) + u": "_s + QString::number(gap.count())
                                    + u" ms before "_s + QString::fromStdString(requests[i].requestLine)));
            }
        };
        checkGaps("get");
        // Drops the first run's requests; otherwise the second check would measure them again,
        // along with the pause between the two runs.
        server.clearRequests();
        // The number of connections is the process's, not the task's.
        QCOMPARE(cli.run({u"run"_s, taskFile, u"--mode"_s, u"restart"_s, u"--connections"_s, u"1"_s}).exitCode, 0);
        // The command line of this run names no wait, so the gaps can only come from the value
        // kept in the task.
        checkGaps("run");
    }

    // A reset connection is tried again after a second (and the file arrives), a 404 never; with
    // the default of one try the reset is the item's end.
    void triesRetryAResetNotANotFound_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("saved");
        QTest::newRow("default: one try") << QStringList() << false;
        QTest::newRow("three tries") << QStringList{u"--tries"_s, u"3"_s} << true;
    }
    void triesRetryAResetNotANotFound()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, saved);
        TestHttpServer server;
        server.respond("/", page("<html><body><img src=\"flaky.gif\"><img src=\"missing.gif\"></body></html>"));
        // The handler holds its own reference to the count, so the count lives as long as the
        // handler does.
        auto calls = std::make_shared<std::atomic<int>>(0);
        server.route("/flaky.gif", [calls](const HttpRequest &) {
            // fetch_add returns the value before the addition: the first request gets 0 and is
            // reset, the second gets 1 and receives the picture. This holds even if two requests
            // overlap.
            if (calls->fetch_add(1) == 0) {
                HttpResponse reset;
                // The answer breaks off before a status code, so the client has no HTTP status to
                // act on, only a broken connection.
                reset.raw = "HTTP/1.0";
                reset.reset = true;
                return reset;
            }
            return picture();
        });
        Cli cli;
        // QString::number turns the flag into 0 or 1, so the rows copy to "tries0" and "tries1";
        // the file check below builds the same name again.
        const CliResult r = cli.run(QStringList{u"get"_s,
                                                QString::fromStdString(server.url()),
                                                u"--to"_s,
                                                dir(u"tries"_s + QString::number(saved)),
                                                u"--no-robots"_s}
                                    + options);
        QCOMPARE(r.exitCode, 1); // missing.gif is not found either way
        // The reset request, then (with tries) the same request again a back-off later and the
        // rest of the fetch (a GET after a HEAD, or nothing more when one GET does it all).
        const std::vector<HttpRequest> flaky = server.requestsFor("/flaky.gif");
        // Has to come before flaky[0] is read below.
        QVERIFY(!flaky.empty());
        if (saved) {
            QVERIFY2(flaky.size() >= 2, qPrintable(r.err));
            // The retry repeats the failed request as it was; it does not move on from a HEAD to a
            // GET.
            QCOMPARE(flaky[1].method, flaky[0].method);
            // The back-off of one second, less 100 ms of margin.
            QVERIFY(flaky[1].received - flaky[0].received >= std::chrono::milliseconds(900));
        } else {
            QCOMPARE(int(flaky.size()), 1);
        }
        // Exactly one request in both rows: even with three tries allowed, a 404 is final.
        QCOMPARE(int(server.requestsFor("/missing.gif").size()), 1);
        // The copy lies in a folder named after the host, without the port. A failed fetch must
        // leave no file there.
        QCOMPARE(QFileInfo::exists(dir(u"tries"_s + QString::number(saved) + u"/127.0.0.1/flaky.gif"_s)), saved);
        const QString taskFile = cli.taskFiles().value(0);
        QVERIFY2(entryResult(taskFile, u"/missing.gif"_s).contains(u"404"_s), qPrintable(r.err));
        // The key has a value only when --tries was given; the default is not written out.
        QCOMPARE(taskValue(taskFile, "Tries"), saved ? u"3"_s : QString());
        if (!saved)
            QVERIFY2(entryResult(taskFile, u"/flaky.gif"_s).contains(u"reset"_s),
                     qPrintable(entryResult(taskFile, u"/flaky.gif"_s)));
    }

    // The header goes to the start URL's host only, each cookie to the host and path it names;
    // the cookies the site sets are saved with the loaded ones; a later run keeps all of it.
    void headersAndCookiesReachTheirHostOnly()
    {
        TestHttpServer server;
        const std::string other = server.urlFor("localhost", "/other.gif");
        server.route("/", [other](const HttpRequest &) {
            HttpResponse r = page(QByteArray("<html><body><img src=\"own.gif\"><img src=\"") + other.c_str()
                                  + "\"><img src=\"/docs/doc.gif\"></body></html>");
            // With a Max-Age the cookie outlives the session, so it is saved with an expiry time
            // that depends on the clock.
            r.headers.push_back("Set-Cookie: seen=1; Path=/; Max-Age=3600");
            return r;
        });
        server.respond("/own.gif", picture());
        server.respond("/docs/doc.gif", picture());
        server.route("localhost", "/other.gif", [](const HttpRequest &) { return picture(); });
        // Only cookies.txt is written beforehand; saved.txt must come from the run.
        const QString cookies = dir(u"cookies.txt"_s), saved = dir(u"saved.txt"_s);
        {
            // The block closes the file, and so flushes it, before the client opens it.
            QFile f(cookies);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("# Netscape HTTP Cookie File\n"
                    "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc\n"
                    "127.0.0.1\tFALSE\t/docs\tFALSE\t0\tdocs\td\n"
                    "127.0.0.1\tFALSE\t/\tTRUE\t0\tsafe\ts\n"
                    "127.0.0.1\tFALSE\t/\tFALSE\t1000\told\to\n"
                    "localhost\tFALSE\t/nowhere\tFALSE\t0\tlost\tl\n");
        }
        Cli cli;
        const CliResult r = cli.run({u"get"_s,
                                     QString::fromStdString(server.url()),
                                     u"--to"_s,
                                     dir(u"cookies"_s),
                                     u"--header"_s,
                                     u"X-Token: t1"_s,
                                     u"--header=Accept: text/html"_s,
                                     u"--load-cookies"_s,
                                     cookies,
                                     u"--save-cookies"_s,
                                     saved});
        QCOMPARE(r.exitCode, 0);
        // Used after the get and again after the restart, so both runs are held to the same rules.
        auto check = [&server](const char *what) {
            // The least counts checked at the end are 4 for robots.txt, "/", own.gif and doc.gif,
            // and 2 for robots.txt and other.gif on localhost. They keep an empty log from
            // passing.
            int own = 0, foreign = 0;
            for (const HttpRequest &q : server.requests()) {
                const std::string where = std::string(what) + ": " + q.requestLine + " to " + q.hostName();
                if (q.hostName() == "localhost") {
                    ++foreign;
                    QVERIFY2(!q.hasHeader("X-Token") && !q.hasHeader("Cookie"), where.c_str());
                    // The default value shows that the given Accept did not reach the other host;
                    // on the own host it replaces the default.
                    QCOMPARE(q.header("Accept"), std::string("*/*"));
                    continue;
                }
                ++own;
                QCOMPARE(q.header("X-Token"), std::string("t1"));
                QCOMPARE(q.header("Accept"), std::string("text/html"));
                const std::string cookie = q.header("Cookie");
                QVERIFY2(cookie.find("sid=abc") != std::string::npos, (where + " " + cookie).c_str());
                QVERIFY2(cookie.find("safe=") == std::string::npos && cookie.find("old=") == std::string::npos
                             && cookie.find("lost=") == std::string::npos,
                         (where + " " + cookie).c_str());
                // Checks both directions: the cookie must be there below /docs/ and absent
                // elsewhere. rfind from position 0 is a prefix test: "/docs/doc.gif" gives 0,
                // "/own.gif" gives npos.
                QCOMPARE(cookie.find("docs=d") != std::string::npos, q.path.rfind("/docs/", 0) == 0);
                // The answer to "/" sets this cookie, so in the first run the requests for
                // robots.txt and "/" itself go out before it exists.
                if (q.path != "/" && q.path != "/robots.txt")
                    QVERIFY2(cookie.find("seen=1") != std::string::npos, (where + " " + cookie).c_str());
            }
            QVERIFY2(own >= 4 && foreign >= 2, what); // robots.txt and each file at least once
        };
        check("get");
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // A loaded session cookie is written back unchanged, its expiry still 0.
        QVERIFY2(text.contains("127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc\n"), text.constData());
        // Only the end of the line is compared, because the expiry time before it differs from run
        // to run.
        QVERIFY2(text.contains("\tseen\t1\n"), text.constData());
        QVERIFY2(!text.contains("\told\t"), text.constData());

        const QString taskFile = cli.taskFiles().value(0);
        // Headers are numbered from 1 in the order of the command line, whether given as "--header
        // X" or "--header=X".
        QCOMPARE(taskValue(taskFile, "Header 1"), u"X-Token: t1"_s);
        QCOMPARE(taskValue(taskFile, "Header 2"), u"Accept: text/html"_s);
        QCOMPARE(taskValue(taskFile, "Load Cookies"), cookies);
        QCOMPARE(taskValue(taskFile, "Save Cookies"), saved);
        server.clearRequests();
        // No header or cookie option is given here, so what check finds must come from the task.
        QCOMPARE(cli.run({u"run"_s, taskFile, u"--mode"_s, u"restart"_s}).exitCode, 0);
        check("run");
    }

    // With the "Modern Web" rules robots.txt is read first and refuses what it disallows; the
    // refused URL is listed with its reason. --no-robots and --classic copies do not read it.
    void robotsTxtRefusesInModernMode_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("honoured");
        QTest::newRow("modern") << QStringList() << true;
        QTest::newRow("no robots") << QStringList{u"--no-robots"_s} << false;
        QTest::newRow("classic") << QStringList{u"--classic"_s} << false;
    }
    void robotsTxtRefusesInModernMode()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, honoured);
        TestHttpServer server;
        // The second group would forbid the whole site. Were it applied to this client, open.gif
        // would not be fetched and the check for it below would fail.
        server.respond("/robots.txt",
                       HttpResponse::ok("User-agent: *\nDisallow: /private/\n\nUser-agent: OtherBot\nDisallow: /\n",
                                        "text/plain"));
        server.respond("/",
                       page("<html><body><a href=\"private/secret.html\">s</a><img src=\"open.gif\"></body></html>"));
        server.respond("/private/secret.html", page("<html><body>secret</body></html>"));
        server.respond("/open.gif", picture());
        Cli cli;
        const QString to = dir(u"robots-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        const CliResult r =
            cli.run(QStringList{u"get"_s, QString::fromStdString(server.url()), u"--to"_s, to} + options);
        // A refused URL counts as a failure of the run, hence 1; when the rules are not read,
        // everything is fetched and the result is 0.
        QCOMPARE(r.exitCode, honoured ? 1 : 0);
        const std::vector<HttpRequest> requests = server.requests();
        QVERIFY(!requests.empty());
        QCOMPARE(int(server.requestsFor("/robots.txt").size()), honoured ? 1 : 0);
        if (honoured)
            QCOMPARE(requests.front().path, std::string("/robots.txt")); // before any other request
        QCOMPARE(server.requestsFor("/private/secret.html").empty(), honoured);
        QVERIFY(!server.requestsFor("/open.gif").empty());
        const QString taskFile = cli.taskFiles().value(0);
        // Comparing the equality with the flag also demands that the other rows list some other
        // result for this URL.
        QCOMPARE(entryResult(taskFile, u"/private/secret.html"_s) == u"Refused by robots.txt"_s, honoured);
        if (honoured)
            QVERIFY2(r.err.contains(u"1 refused by the rules"_s), qPrintable(r.err));
        // The classic row expects no value: that copy skips robots.txt because of its mode, not
        // because of this key.
        QCOMPARE(taskValue(taskFile, "No Robots"), options.contains(u"--no-robots"_s) ? u"1"_s : QString());
    }

    void badValuesAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("header without colon") << QStringList{u"--header"_s, u"X-Token t1"_s};
        // A line feed in the value would end the header line and start another one, here a second
        // Host.
        QTest::newRow("header with line feed") << QStringList{u"--header"_s, u"X-A: 1\nHost: evil"_s};
        QTest::newRow("header with carriage return") << QStringList{u"--header"_s, u"X-A: 1\r"_s};
        QTest::newRow("header name with blank") << QStringList{u"--header"_s, u"X A: 1"_s};
        QTest::newRow("wait word") << QStringList{u"--wait"_s, u"soon"_s};
        QTest::newRow("wait negative") << QStringList{u"--wait"_s, u"-1"_s};
        // The count includes the first try, so 1 is the least that makes sense.
        QTest::newRow("tries zero") << QStringList{u"--tries"_s, u"0"_s};
        QTest::newRow("missing cookie file") << QStringList{u"--load-cookies"_s, u"/nonexistent/cookies.txt"_s};
        // The file to save to need not exist before the run, but its folder must.
        QTest::newRow("cookie folder missing") << QStringList{u"--save-cookies"_s, u"/nonexistent/out.txt"_s};
    }
    void badValuesAreRefused()
    {
        QFETCH(QStringList, args);
        Cli cli;
        // The address only completes the command line; the bad value has to be refused before a
        // task is left behind.
        const CliResult r = cli.run(QStringList{u"get"_s, u"http://127.0.0.1:9/"_s} + args);
        // 2 is the code for a wrong command line, apart from the 1 of a run in which URLs failed.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(cli.taskFiles().isEmpty());
    }
};

// Needs no display: the tests run in a QCoreApplication.
QTEST_GUILESS_MAIN(TestCliPolite)
#include "tst_clipolite.moc"
