// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// What movrel-cli says about a run: the line per file of --verbose, the log file, --quiet, the
// progress lines without a terminal, and the closing summary with its failures by cause.
#include <QtTest>

#include "tests/cli/CliHarness.h"

using namespace Qt::StringLiterals;
using namespace mv::test::cli;
using mv::test::HttpRequest;

namespace
{

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QString summaryOf(const QString &text)
{
    for (const QString &line : text.split(u'\n'))
        if (line.contains(u"summary: "_s))
            return line.mid(line.indexOf(u"summary: "_s) + 9);
    return {};
}

int countState(const std::vector<ListEntry> &list, std::initializer_list<int> states)
{
    int n = 0;
    for (const ListEntry &e : list)
        n += std::find(states.begin(), states.end(), e.state) != states.end();
    return n;
}

} // namespace

class TestCliOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // A small site with one missing page and one picture on a port where nobody listens.
    QString makeSite()
    {
        const QString root = m_work.filePath(u"site"_s);
        writeFile(root + u"/index.html"_s,
                  "<html><title>Home</title><body><a href=\"a.htm\">A</a> <a href=\"gone.htm\">gone</a>"
                  "<img src=\"pic.gif\"><img src=\"http://127.0.0.1:1/far.gif\"></body></html>");
        writeFile(root + u"/a.htm"_s, "<html><title>A</title><body><a href=\"index.html\">home</a></body></html>");
        writeFile(root + u"/pic.gif"_s, QByteArray(1500, 'g'));
        return root;
    }

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    void verboseLinesLogAndSummaryMatchTheList()
    {
        SiteServer site(makeSite());
        Cli cli;
        const QString log = m_work.filePath(u"run.log"_s);
        writeFile(log, "an earlier line\n");
        const QString dir = m_work.filePath(u"copy"_s);
        const CliResult r = cli.run({u"get"_s, QString::fromStdString(site.url()), u"--to"_s, dir, u"-v"_s, u"-o"_s, log});
        QCOMPARE(r.exitCode, 1); // two URLs failed
        const std::vector<ListEntry> list = readUrlList(dwnFileOf(cli.taskFiles().value(0)));
        QCOMPARE(int(list.size()), 6); // "/", a.htm, gone.htm, pic.gif, far.gif and index.html

        // One line per URL fetched, with its answer and its size.
        for (const ListEntry &e : list)
            QVERIFY2(r.err.contains(u"  "_s + e.url + u"\n"_s), qPrintable(e.url + u"\n"_s + r.err));
        QVERIFY2(r.err.contains(u"200 OK  1500  "_s + QString::fromStdString(site.url("/pic.gif"))), qPrintable(r.err));
        QVERIFY2(r.err.contains(u"404 "_s), qPrintable(r.err));

        // The summary counts what the list holds, with each failure under its cause.
        const QString summary = summaryOf(r.err);
        const int saved = countState(list, {5, 10});
        QCOMPARE(saved, 4);
        QVERIFY2(summary.startsWith(QString::number(saved) + u" files, "_s), qPrintable(summary));
        QVERIFY2(summary.contains(u"failed: 1 not found, 1 refused"_s), qPrintable(summary));

        // The log keeps what was there and gets the file lines and the summary.
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(f.readAll());
        QVERIFY(logged.startsWith(u"an earlier line\n"_s));
        QVERIFY2(logged.contains(u"200 OK  1500  "_s), qPrintable(logged));
        QCOMPARE(summaryOf(logged), summary);

        // An update fetches nothing that did not change, and says so.
        const CliResult again = cli.run({u"run"_s, cli.taskFiles().value(0), u"--mode"_s, u"update"_s});
        QVERIFY2(summaryOf(again.err).contains(u"0 changed, 0 new, 4 unchanged"_s), qPrintable(again.err));
        QTest::qWait(1100); // a modification time the server tells apart from the first
        writeFile(m_work.filePath(u"site/a.htm"_s), "<html><title>A</title><body>changed</body></html>");
        const CliResult changed = cli.run({u"run"_s, cli.taskFiles().value(0), u"--mode"_s, u"update"_s});
        QVERIFY2(summaryOf(changed.err).contains(u"1 changed, 0 new, 3 unchanged"_s), qPrintable(changed.err));
    }

    void quietSaysOnlyErrors()
    {
        SiteServer site(makeSite());
        Cli cli;
        const CliResult r
            = cli.run({u"get"_s, QString::fromStdString(site.url()), u"--to"_s, m_work.filePath(u"quiet"_s), u"-q"_s});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        const QStringList lines = r.err.trimmed().split(u'\n');
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(u"movrel-cli: failed: "_s), qPrintable(r.err));
    }

    void progressLinesWithoutATerminal()
    {
        SiteServer site(makeSite());
        site.setDelay(1500); // about nine seconds for the six URLs on one connection
        Cli cli;
        const CliResult r = cli.run({u"get"_s,
                                     QString::fromStdString(site.url()),
                                     u"--to"_s,
                                     m_work.filePath(u"slow"_s),
                                     u"--connections"_s,
                                     u"1"_s});
        QCOMPARE(r.exitCode, 1);
        static const QRegularExpression progress(u"movrel-cli: Pages \\d+/\\d+  Resources .* Kb/sec  0:00:0\\d"_s);
        QVERIFY2(progress.match(r.err).hasMatch(), qPrintable(r.err));
        QVERIFY2(!r.err.contains(u'\r'), qPrintable(r.err));
    }

    void secondGetUpdatesTheTask()
    {
        SiteServer site(makeSite());
        Cli cli;
        const QString dir = m_work.filePath(u"twice"_s);
        const QStringList get{u"get"_s, QString::fromStdString(site.url()), u"--to"_s, dir};
        QCOMPARE(cli.run(get).exitCode, 1);
        const size_t before = site.server.requests().size();
        const CliResult again = cli.run(get);
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(u"updating task 127_0; --new makes another task"_s), qPrintable(again.err));
        QCOMPARE(cli.taskFiles().size(), 1);
        // Nothing unchanged is fetched again: no GET answered with a body (robots.txt is read
        // once by every run).
        const std::vector<HttpRequest> requests = site.server.requests();
        for (size_t i = before; i < requests.size(); ++i)
            QVERIFY2(requests[i].method != "GET" || !requests[i].header("If-Modified-Since").empty()
                         || requests[i].path == "/gone.htm" || requests[i].path == "/robots.txt",
                     requests[i].requestLine.c_str());
        QVERIFY2(summaryOf(again.err).contains(u"0 changed, 0 new, 4 unchanged"_s), qPrintable(again.err));

        // --new makes another task, and another folder elsewhere is another task too.
        QCOMPARE(cli.run(get + QStringList{u"--new"_s}).exitCode, 1);
        QCOMPARE(cli.taskFiles().size(), 2);
        QCOMPARE(cli.run({u"get"_s, QString::fromStdString(site.url()), u"--to"_s, m_work.filePath(u"other"_s)}).exitCode,
                 1);
        QCOMPARE(cli.taskFiles().size(), 3);
    }

    void quietAndVerboseExcludeEachOther()
    {
        Cli cli;
        const CliResult r = cli.run({u"get"_s, u"http://127.0.0.1:9/"_s, u"-q"_s, u"-v"_s});
        QCOMPARE(r.exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_clioutput.moc"
