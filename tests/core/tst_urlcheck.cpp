// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QTest>

#include "core/MVUrlCheck.h"

class TestUrlCheck : public QObject
{
    Q_OBJECT

private slots:
    void urlProblem_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("problem"); // a part of the reason; empty: accepted
        const auto row = [](const char *name, const char *url, bool https, const char *problem) {
            QTest::newRow(name) << QString::fromUtf8(url) << https << QString::fromUtf8(problem);
        };
        row("plain", "http://www.example.test/a/b.htm?q=1#top", false, "");
        row("scheme in capitals", "HTTP://Host.Test/", false, "");
        row("a port", "http://127.0.0.1:8080/", false, "");
        row("the highest port", "http://h:65535/", false, "");
        row("user and password", "http://me:secret@h.test/", false, "");
        row("IPv6", "http://[::1]/", false, "");
        row("IPv6 with a port", "http://[2001:db8::7]:81/x", false, "");
        row("a final dot", "http://example.test./", false, "");
        row("underscore and digits", "http://my_host-2.test/", false, "");
        row("a name in another script", "http://bücher.test/", false, "");
        row("no path", "http://h.test", false, "");
        row("a blank in the host", "http://not a url/", false, "blank");
        row("a blank in the path", "http://h.test/a b.htm", false, "blank");
        row("a tab", "http://h.test/\t", false, "blank");
        row("a line break", "http://h.test/\nGET", false, "blank");
        row("port 0", "http://h:0/", false, "port");
        row("port too high", "http://127.0.0.1:99999/", false, "port");
        row("empty port", "http://htp:/broken", false, "port");
        row("a port of letters", "http://h:http/", false, "port");
        row("a sign in the port", "http://h:+80/", false, "port");
        row("IPv6 left open", "http://[::1", false, "]");
        row("not IPv6", "http://[example]/", false, "IPv6");
        row("text after IPv6", "http://[::1]x/", false, "after");
        row("no host", "http:///x.htm", false, "no host");
        row("only a port", "http://:80/", false, "no host");
        row("two dots", "http://a..b/", false, "empty part");
        row("a leading dot", "http://.a/", false, "empty part");
        row("a bracket in a name", "http://a[b/", false, "character");
        row("a long label", "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.test/", false,
            "too long");
        row("no scheme", "example.test/", false, "scheme");
        row("ftp", "ftp://h.test/x", false, "scheme");
        row("file", "file://C:/x.htm", false, "scheme");
        row("https while the switch is off", "https://h.test/", false, "scheme");
        row("https with the switch on", "https://h.test/", true, "");
        row("https with a bad port", "https://h.test:70000/", true, "port");
    }
    void urlProblem()
    {
        QFETCH(QString, url);
        QFETCH(bool, https);
        QFETCH(QString, problem);
        mv::UrlCheckOptions options;
        options.allowHttps = https;
        const QString found = QString::fromStdString(mv::urlProblem(url.toStdString(), options));
        if (problem.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
    }
};

QTEST_GUILESS_MAIN(TestUrlCheck)
#include "tst_urlcheck.moc"
