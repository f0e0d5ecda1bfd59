// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The rules behind a run's extras: which cookies a request gets and which Set-Cookie lines
// change them, how a cookies.txt file reads and writes, what robots.txt refuses, which header
// lines the person may give, and how the run's lines join the built request.
#include <QTemporaryDir>
#include <QtTest>

#include "engine/MVCookies.h"
#include "engine/MVRequestExtras.h"
#include "engine/MVRobots.h"

using namespace Qt::StringLiterals;

namespace
{

// The jar is handed this time in each call, so no outcome depends on the day the tests run. The
// stamps in CookieFile lie around it: 1900000000 is still ahead, 1700000000 is past, and 0 marks a
// session cookie.
constexpr int64_t Now = 1800000000; // 2027-01-15

// A cookies.txt with the cases that matter: host-only and domain cookies, paths, a secure
// cookie, an expired one, a session one, an HttpOnly line, comments and a broken line.
const char *const CookieFile = "# Netscape HTTP Cookie File\n"
                               "\n"
                               "shop.test\tFALSE\t/\tFALSE\t0\thost\th1\n"
                               ".example.test\tTRUE\t/\tFALSE\t1900000000\tdom\td1\n"
                               "example.test\tFALSE\t/docs\tFALSE\t1900000000\tdocs\tp1\n"
                               "example.test\tFALSE\t/\tTRUE\t1900000000\tsafe\ts1\n"
                               "example.test\tFALSE\t/\tFALSE\t1700000000\told\tx\n"
                               "#HttpOnly_example.test\tFALSE\t/\tFALSE\t0\tsession\tz\r\n"
                               "this line is broken\n";

} // namespace

// Each _data slot fills a table, and Qt Test runs the slot of the same name once per row. No
// member is shared: a row builds its own jar or rules, so rows can be added or reordered freely.
class TestCookiesRobots : public QObject
{
    Q_OBJECT

private slots:
    void cookiesGoWhereTheyBelong_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("header");
        QTest::newRow("host-only to its host") << u"http://shop.test/a"_s << u"host=h1"_s;
        QTest::newRow("host-only not to a subdomain") << u"http://www.shop.test/"_s << QString();
        // docs leads because /docs is longer than /; dom and session both have / and keep the
        // file's order. safe is held back on http, old has expired, and session stays although its
        // stamp is 0.
        QTest::newRow("domain, longer path first, session kept")
            << u"http://example.test/docs/x.html"_s << u"docs=p1; dom=d1; session=z"_s;
        // /docsx starts with /docs, but the next character is x and not a slash, so docs is not
        // sent.
        QTest::newRow("path is a folder, not a prefix") << u"http://example.test/docsx"_s << u"dom=d1; session=z"_s;
        QTest::newRow("secure over https only") << u"https://example.test/"_s << u"dom=d1; safe=s1; session=z"_s;
        QTest::newRow("domain to its subdomain") << u"http://a.example.test/docs"_s << u"dom=d1"_s;
        QTest::newRow("not to a name that only ends alike") << u"http://badexample.test/"_s << QString();
        QTest::newRow("port does not matter") << u"http://shop.test:8080/"_s << u"host=h1"_s;
    }
    void cookiesGoWhereTheyBelong()
    {
        QFETCH(QString, url);
        QFETCH(QString, header);
        mv::CookieJar jar;
        int skipped = 0;
        jar.loadText(CookieFile, Now, &skipped);
        QCOMPARE(skipped, 1);
        QCOMPARE(QString::fromStdString(jar.headerFor(url.toStdString(), Now)), header);
    }

    // url is where the Set-Cookie line came from, askUrl where the next request goes. taken is
    // what setFromHeader returns, which is not the same as a cookie being kept: the row with the
    // past date is taken and leaves nothing to send.
    void setCookieChangesTheJar_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("setCookie");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("askUrl");
        QTest::addColumn<QString>("header");
        // Without a Path the URL's path is cut at its last slash: /shop/cart.html gives /shop,
        // which covers /shop/x.
        QTest::newRow("default path is the folder") << u"http://example.test/shop/cart.html"_s << u"a=1"_s << true
                                                    << u"http://example.test/shop/x"_s << u"a=1"_s;
        QTest::newRow("not outside the folder") << u"http://example.test/shop/cart.html"_s << u"a=1"_s << true
                                                << u"http://example.test/other"_s << QString();
        QTest::newRow("domain covers subdomains")
            << u"http://www.example.test/"_s << u"a=1; Domain=.example.test; Path=/"_s << true
            << u"http://img.example.test/"_s << u"a=1"_s;
        QTest::newRow("foreign domain refused") << u"http://www.example.test/"_s << u"a=1; Domain=evil.test"_s << false
                                                << u"http://evil.test/"_s << QString();
        QTest::newRow("top-level domain refused")
            << u"http://www.example.test/"_s << u"a=1; Domain=test"_s << false << u"http://other.test/"_s << QString();
        // The question is asked over https, so an empty header shows that the cookie was not
        // stored, and not merely withheld from an http request.
        QTest::newRow("secure from http refused")
            << u"http://example.test/"_s << u"a=1; Secure"_s << false << u"https://example.test/"_s << QString();
        QTest::newRow("expired at once") << u"http://example.test/"_s << u"a=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT"_s
                                         << true << u"http://example.test/"_s << QString();
        // Max-Age=60 puts the expiry at Now + 60, so the cookie is live at Now even though the
        // date has long passed.
        QTest::newRow("max-age wins over expires")
            << u"http://example.test/"_s << u"a=1; Max-Age=60; Expires=Sun, 06 Nov 1994 08:49:37 GMT"_s << true
            << u"http://example.test/"_s << u"a=1"_s;
        QTest::newRow("no name") << u"http://example.test/"_s << u"=1"_s << false << u"http://example.test/"_s
                                 << QString();
    }
    void setCookieChangesTheJar()
    {
        QFETCH(QString, url);
        QFETCH(QString, setCookie);
        QFETCH(bool, taken);
        QFETCH(QString, askUrl);
        QFETCH(QString, header);
        mv::CookieJar jar;
        QCOMPARE(jar.setFromHeader(url.toStdString(), setCookie.toStdString(), Now), taken);
        QCOMPARE(QString::fromStdString(jar.headerFor(askUrl.toStdString(), Now)), header);
    }

    void maxAgeZeroRemovesAndFileRoundTrips()
    {
        mv::CookieJar jar;
        jar.loadText(CookieFile, Now);
        // The line gives no Path and the URL's folder is /, so it hits the session cookie from the
        // file: same name, host and path.
        QVERIFY(jar.setFromHeader("http://example.test/", "session=gone; Max-Age=0", Now));
        QVERIFY(jar.setFromHeader("http://example.test/", "fresh=1; Path=/; Max-Age=100", Now));
        QTemporaryDir dir;
        const std::string path = dir.filePath(u"c.txt"_s).toStdString();
        QVERIFY(jar.saveFile(path, Now).ok());
        // Cookies can stand for a login, so the saved file must not be readable by the group or by
        // others.
        QCOMPARE(QFileInfo(QString::fromStdString(path)).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        auto again = mv::CookieJar::loadFile(path, Now);
        QVERIFY(again.ok());
        const mv::CookieJar &read = again.value();
        // Everything but the expired and the removed cookie, the fresh one with its expiry.
        QCOMPARE(read.cookies().size(), size_t(5));
        QCOMPARE(read.headerFor("https://example.test/docs/", Now), std::string("docs=p1; dom=d1; safe=s1; fresh=1"));
        // 1800000100 is Now plus the Max-Age of 100. Without a Domain attribute the cookie is
        // host-only, so it is written with FALSE and no leading dot.
        QVERIFY(read.fileText(Now).find("example.test\tFALSE\t/\tFALSE\t1800000100\tfresh\t1\n") != std::string::npos);
        QVERIFY(read.fileText(Now).find(".example.test\tTRUE\t/\tFALSE\t1900000000\tdom\td1\n") != std::string::npos);
        QVERIFY(mv::CookieJar::loadFile(dir.filePath(u"none.txt"_s).toStdString(), Now).error().find("cannot read")
                != std::string::npos);
    }

    // The first three rows spell one moment in the three date forms of HTTP, so they share one
    // number; 94 has to be read as 1994. A date that lacks a part gives -1.
    void cookieDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("time");
        QTest::newRow("rfc 1123") << u"Sun, 06 Nov 1994 08:49:37 GMT"_s << qint64(784111777);
        QTest::newRow("rfc 850") << u"Sunday, 06-Nov-94 08:49:37 GMT"_s << qint64(784111777);
        QTest::newRow("asctime") << u"Sun Nov  6 08:49:37 1994"_s << qint64(784111777);
        QTest::newRow("no time") << u"Sun, 06 Nov 1994"_s << qint64(-1);
        QTest::newRow("no month") << u"06 1994 08:49:37"_s << qint64(-1);
    }
    void cookieDates()
    {
        QFETCH(QString, text);
        QFETCH(qint64, time);
        QCOMPARE(qint64(mv::parseCookieDate(text.toStdString())), time);
    }

    void robotsRules_data()
    {
        QTest::addColumn<QString>("robots");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        const QString star = u"User-agent: *\nDisallow: /private\n"_s;
        QTest::newRow("disallowed prefix") << star << u"/private/a.html"_s << false;
        QTest::newRow("a prefix of a name too") << star << u"/privateer"_s << false;
        QTest::newRow("other path") << star << u"/public/"_s << true;
        QTest::newRow("robots.txt itself") << u"User-agent: *\nDisallow: /\n"_s << u"/robots.txt"_s << true;
        // A group that names Movrel takes the place of the * group and is not added to it: /yes
        // passes although * refuses everything.
        const QString ours = u"User-agent: *\nDisallow: /\n\nUser-agent: Movrel\nDisallow: /no\n"_s;
        QTest::newRow("our group replaces *") << ours << u"/yes"_s << true;
        QTest::newRow("our group's rule") << ours << u"/no/x"_s << false;
        // An empty Disallow refuses nothing. There is no blank line between the groups, so a
        // User-agent line after a rule has to open a new one, and the agent's name is matched in
        // either case.
        QTest::newRow("our group with nothing refused")
            << u"User-agent: *\nDisallow: /\nUser-agent: movrel\nDisallow:\n"_s << u"/a"_s << true;
        QTest::newRow("agents of one group")
            << u"User-agent: other\nUser-agent: Movrel/2\nDisallow: /g\n"_s << u"/g"_s << false;
        QTest::newRow("another agent's rules") << u"User-agent: googlebot\nDisallow: /\n"_s << u"/a"_s << true;
        // For /a/b/c both rules match, and the four characters of /a/b beat the two of /a; for
        // /a/c the Disallow alone matches.
        const QString longest = u"User-agent: *\nDisallow: /a\nAllow: /a/b\n"_s;
        QTest::newRow("longest match allows") << longest << u"/a/b/c"_s << true;
        QTest::newRow("longest match refuses") << longest << u"/a/c"_s << false;
        QTest::newRow("a tie goes to allow") << u"User-agent: *\nDisallow: /x\nAllow: /x\n"_s << u"/x"_s << true;
        // The carriage return and the comment have to go before the pattern is read, or $ would
        // not be its last character.
        const QString gif = u"User-agent: *\r\nDisallow: /*.gif$ # pictures\r\n"_s;
        QTest::newRow("wildcard and end") << gif << u"/img/a.gif"_s << false;
        QTest::newRow("end anchors") << gif << u"/img/a.gif?x=1"_s << true;
        QTest::newRow("query rule") << u"User-agent: *\nDisallow: /*?session=\n"_s << u"/p?session=1"_s << false;
        QTest::newRow("empty file") << QString() << u"/a"_s << true;
        // The path has 5000 letters a and no b, so a matcher that retries every way to share them
        // among the stars would not finish in reasonable time.
        QTest::newRow("a hostile pattern stays cheap")
            << u"User-agent: *\nDisallow: /*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b\n"_s << (u"/"_s + QString(5000, u'a'))
            << true;
    }
    void robotsRules()
    {
        QFETCH(QString, robots);
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        QCOMPARE(mv::RobotsRules::parse(robots.toStdString()).allows(path.toStdString()), allowed);
    }

    void headerLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("good");
        QTest::newRow("plain") << u"X-Token: abc"_s << true;
        QTest::newRow("no blank") << u"X-Token:abc"_s << true;
        QTest::newRow("no colon") << u"X-Token abc"_s << false;
        // A line feed inside the line would put X-B into the request as a header of its own.
        QTest::newRow("line feed") << u"X-A: 1\nX-B: 2"_s << false;
        QTest::newRow("carriage return") << u"X-A: 1\r"_s << false;
        QTest::newRow("blank in name") << u"Bad Name: v"_s << false;
        QTest::newRow("no name") << u": v"_s << false;
        QTest::newRow("no value") << u"X-A:  "_s << false;
    }
    void headerLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, good);
        QCOMPARE(mv::requestExtras::headerLineProblem(line.toStdString()).empty(), good);
    }

    void extraLinesJoinTheRequest()
    {
        std::vector<std::string> lines{"Host: a.test", "Accept: */*", "User-Agent: Movrel", "Connection: close"};
        // The given agent takes the place of the built one, found without regard to case, and
        // keeps that position with its own spelling. Lines with new names go in before Connection,
        // in the order given.
        mv::requestExtras::mergeHeaderLines(lines, {"user-agent: Mine/1", "X-Token: t", "Cookie: a=1"});
        const std::vector<std::string> expected{
            "Host: a.test", "Accept: */*", "user-agent: Mine/1", "X-Token: t", "Cookie: a=1", "Connection: close"};
        QCOMPARE(lines, expected);
    }
};

QTEST_GUILESS_MAIN(TestCookiesRobots)
#include "tst_cookiesrobots.moc"
