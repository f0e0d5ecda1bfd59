// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <algorithm>
#include <csignal>
#include <set>

#include <QTcpServer>

#include "tests/cli/CliHarness.h"
#include "tests/fixtures/TestHome.h"

using namespace mv::test;
using namespace mv::test::cli;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Runs the command-line program as a process of its own against HTTP servers started by the tests,
// and judges it from outside: exit status, printed text, files left in the output folder, requests
// the server saw, and the URL list stored with the task. The data moves from a server through a
// run into a folder and a task file, which the helpers here turn into sorted names or sets that
// can be compared. Tests that stop, recover or update a copy hand the same task file to a second
// run, so the order of stopping, clearing the request log and running again matters. The state
// numbers are those found in the URL list.
constexpr int Parsed = 10, Saved = 5, Error = 3, Waiting = 0;

// What a full copy of the sample site holds, below the host's folder.
const QStringList &sampleSiteFiles()
{
    // The list holds 26 names, 18 pages and 8 other files, the same numbers sampleSiteCopy expects
    // in the completion message. missing.htm is absent because the server answers it with 404. A
    // file added to the sample site has to be added here and in those counts.
    static const QStringList files = {
        QStringLiteral("about.htm"),
        QStringLiteral("docs/guide/advanced.htm"),
        QStringLiteral("docs/guide/intro.htm"),
        QStringLiteral("docs/index.htm"),
        QStringLiteral("docs/notes.txt"),
        QStringLiteral("docs/reference/index.htm"),
        QString::fromUtf8("docs/search.htm\u00BFq=guide.html"),
        QStringLiteral("frames.htm"),
        QStringLiteral("frames/content.htm"),
        QStringLiteral("frames/nav.htm"),
        QStringLiteral("gallery/button.gif"),
        QStringLiteral("gallery/index.htm"),
        QStringLiteral("gallery/photo1.gif"),
        QStringLiteral("gallery/photo2.gif"),
        QStringLiteral("images/dot.gif"),
        QStringLiteral("images/logo.gif"),
        QStringLiteral("images/map.gif"),
        QStringLiteral("images/paper.gif"),
        QStringLiteral("index.htm"),
        QStringLiteral("map.htm"),
        QStringLiteral("map/north.htm"),
        QStringLiteral("map/south.htm"),
        QStringLiteral("news/archive/2022.htm"),
        QStringLiteral("news/archive/2023.htm"),
        QStringLiteral("news/latest.htm"),
        QStringLiteral("refresh.htm"),
    };
    return files;
}

// The result is sorted because it is compared as a list, where the order of the names counts as
// much as the names.
QStringList prefixed(const QString &prefix, const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << prefix + n;
    out.sort();
    return out;
}

// The URL list as a set of (URL, state, result, file type): what a run found and how each
// fetch ended, whatever the order in which the URLs were found.
std::set<QString> outcomeOf(const std::vector<ListEntry> &list)
{
    // Level, date and size are left out, so two runs that differ only in those compare equal. The
    // URL includes the server's port, so the runs compared must have copied from the same server.
    // As this is a set, two equal lines count once.
    std::set<QString> out;
    for (const ListEntry &e : list)
        out.insert(e.url + QLatin1Char('|') + QString::number(e.state) + QLatin1Char('|') + e.result + QLatin1Char('|')
                   + e.fileType);
    return out;
}

// Compares the whole URL, port included, and returns the first match or nullptr. The pointer is
// good only as long as the vector lives and is not changed.
const ListEntry *entryFor(const std::vector<ListEntry> &list, const std::string &url)
{
    for (const ListEntry &e : list)
        if (e.url == QString::fromStdString(url))
            return &e;
    return nullptr;
}
// The entry points into the list: a temporary list would be gone before it is read.
const ListEntry *entryFor(std::vector<ListEntry> &&list, const std::string &url) = delete;

// Read from disk at each call; the result is empty when the file cannot be opened.
QByteArray sampleGif()
{
    QFile f(samplesite() + QStringLiteral("/images/logo.gif"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills the placeholders of a data row with values known only once the test runs, such as the
// server's port. The replacement also works inside an argument: "{dir}/x.mvt" becomes the output
// folder followed by "/x.mvt". Text that matches no key stays as it is.
QStringList expand(QStringList args, const std::map<QString, QString> &values)
{
    for (QString &a : args)
        for (const auto &[key, value] : values)
            a.replace(key, value);
    return args;
}

} // namespace

// The tests share no state: each one creates its own Cli, and with it a home of its own. That is
// why taskFiles().value(0) can be taken as the task of the run just made. Functions ending in
// _data supply the rows for the test of the same name.
class TestE2E : public QObject
{
    Q_OBJECT

    // One copy of the sample site: the run's result, its task file and its output folder.
    struct Copy {
        CliResult result;
        // taskFile is empty when the run left no task, and list then stays empty too.
        QString taskFile, dir;
        std::vector<ListEntry> list;
    };
    // Copies from the root of the site into dir; extra goes at the end of the command line. The
    // URL list is read after the program has ended, so it shows the final state. Nothing is
    // checked here: callers test the exit status themselves, since a full copy of the sample site
    // ends with 1.
    Copy copySite(const Cli &cli, const SiteServer &site, const QString &dir, const QStringList &extra = {})
    {
        Copy c;
        c.dir = dir;
        c.result = cli.run(QStringList{u"get"_s, QString::fromStdString(site.url()), u"--to"_s, dir} + extra, 240000);
        // value(0) gives an empty string when there is no task, where an index would be out of
        // range.
        const QStringList tasks = cli.taskFiles();
        c.taskFile = tasks.value(0);
        if (!c.taskFile.isEmpty())
            c.list = readUrlList(dwnFileOf(c.taskFile));
        return c;
    }

private slots:
    // Qt Test calls this first and runs none of the tests if it fails, so a program that was not
    // built gives one clear message instead of a failure in each test.
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    // The version row holds just the start of the text, so a new minor version does not break it.
    // The 130 in the help row is the status that stopAndResume expects after a signal.
    void informationCommands_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help lists the exit statuses") << u"--help"_s << u"130  stopped by the user"_s;
        QTest::newRow("version") << u"--version"_s << u"movrel-cli 2."_s;
        QTest::newRow("self-test") << u"--self-test"_s << u"self-test passed"_s;
    }
    // Besides the text, this checks that the commands leave the home empty: asking for information
    // must not create settings or tasks.
    void informationCommands()
    {
        QFETCH(QString, arg);
        QFETCH(QString, expected);
        Cli cli;
        const CliResult r = cli.run({arg});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(expected), qPrintable(r.out));
        // The self-test builds its settings in a home of its own.
        QVERIFY(QDir(cli.home.path()).isEmpty());
    }

    // Status 2 is expected where the command line itself is wrong, and 3 where it is well formed
    // but a file or folder cannot be used. The message is a part of the error output, not all of
    // it.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // A placeholder, because the server and its port do not exist yet when the rows are built;
        // badInput puts the real URL in.
        const QString url = u"{url}"_s;
        // get takes HTTPS by default ("Modern Web"); the classic rules refuse it.
        QTest::newRow("https classic")
            << QStringList{u"get"_s, u"https://127.0.0.1/"_s, u"--classic"_s, u"--to"_s, u"{dir}"_s} << 2
            << u"Invalid URL."_s;
        QTest::newRow("ca file missing")
            << QStringList{u"get"_s, url, u"--ca-file"_s, u"{dir}/none.pem"_s, u"--to"_s, u"{dir}"_s} << 2
            << u"no such CA file"_s;
        QTest::newRow("ftp") << QStringList{u"get"_s, u"ftp://127.0.0.1/x.gif"_s, u"--to"_s, u"{dir}"_s} << 2
                             << u"Invalid URL."_s;
        // Three ways to fail as a URL: text with no scheme, a port above 65535, and an IPv6 host
        // whose bracket is not closed. The bad text also serves as the name of the row.
        for (const QString &bad : {u"not a url"_s, u"http://127.0.0.1:99999/"_s, u"http://[::1"_s})
            QTest::newRow(qPrintable(bad)) << QStringList{u"get"_s, bad} << 2 << u"Invalid URL."_s;
        QTest::newRow("no URL") << QStringList{u"get"_s, u"--to"_s, u"{dir}"_s} << 2 << u"get takes one URL"_s;
        QTest::newRow("depth not a number")
            << QStringList{u"get"_s, url, u"--depth"_s, u"deep"_s, u"--to"_s, u"{dir}"_s} << 2 << u"--depth"_s;
        QTest::newRow("too many connections")
            << QStringList{u"get"_s, url, u"--connections"_s, u"17"_s, u"--to"_s, u"{dir}"_s} << 2
            << u"--connections"_s;
        QTest::newRow("unknown option") << QStringList{u"get"_s, url, u"--fast"_s, u"--to"_s, u"{dir}"_s} << 2
                                        << u"unknown option: --fast"_s;
        QTest::newRow("unknown command") << QStringList{u"fetch"_s, url} << 2 << u"unknown command"_s;
        QTest::newRow("no such profile") << QStringList{u"get"_s, url, u"--profile"_s, u"Nope"_s, u"--to"_s, u"{dir}"_s}
                                         << 2 << u"no such profile"_s;
        // The task file named here does not exist either. The next row shows that this alone gives
        // 3, so the 2 expected here means that the mode is checked before the file is looked for.
        QTest::newRow("bad run mode") << QStringList{u"run"_s, u"{dir}/x.mvt"_s, u"--mode"_s, u"later"_s} << 2
                                      << u"--mode"_s;
        QTest::newRow("missing task file") << QStringList{u"run"_s, u"{dir}/x.mvt"_s} << 3 << u"no such task file"_s;
        // The parent of this folder is a plain file, so it cannot be created whatever the user's
        // permissions are, which keeps the row valid for root as well.
        QTest::newRow("folder not writable")
            << QStringList{u"get"_s, url, u"--to"_s, u"{file}/sub"_s} << 3 << u"cannot write into the folder"_s;
    }
    // A real server is running although no request is expected: a command that wrongly went ahead
    // would reach it and show up in the request count.
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        SiteServer site(samplesite());
        Cli cli;
        QTemporaryDir work;
        // Only the path is made, not the folder, so its absence at the end shows that the program
        // did not create it.
        const QString dir = work.filePath(QStringLiteral("out"));
        const QString file = work.filePath(QStringLiteral("plain-file"));
        // Opening for writing creates an empty file, and the temporary object closes it at the end
        // of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        const CliResult r = cli.run(
            expand(args, {{u"{url}"_s, QString::fromStdString(site.url())}, {u"{dir}"_s, dir}, {u"{file}"_s, file}}));
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Nothing was fetched, no task was made and no output folder appeared.
        QCOMPARE(site.server.requestCount(), size_t(0));
        QVERIFY(cli.taskFiles().isEmpty());
        QVERIFY(!QFileInfo::exists(dir));
    }

    // Compares one full copy with the known content of the sample site from four sides: the files,
    // the links between them, the URL list and the completion message.
    void sampleSiteCopy()
    {
        SiteServer site(samplesite());
        Cli cli;
        QTemporaryDir out;
        const Copy c = copySite(cli, site, out.path());
        QVERIFY2(c.result.finished, qPrintable(c.result.err));
        // The 404 link makes the run one with a failed URL.
        QCOMPARE(c.result.exitCode, 1);
        QVERIFY2(c.result.err.contains(QString::fromStdString("failed: " + site.url("/missing.htm") + " (404")),
                 qPrintable(c.result.err));

        // The comparison is exact, so a file too many fails the test just as a missing one does.
        QCOMPARE(namesOf(treeOf(out.path())), prefixed(QStringLiteral("127.0.0.1/"), sampleSiteFiles()));
        int checked = 0;
        // missing.htm is excepted, since a link to it can lead to no file. The call also counts
        // the links it looked at in checked.
        const QStringList broken = brokenLinks(out.path(), {QStringLiteral("missing.htm")}, checked);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
        // Without a lower bound, a link check that found no links at all would pass.
        QVERIFY2(checked >= 40, qPrintable(QString::number(checked)));

        // The URL list: every page parsed, every resource saved, the missing page failed, the
        // mail link never listed.
        QCOMPARE(c.list.size(), size_t(sampleSiteFiles().size() + 1));
        // The 27 entries are the 26 saved files and missing.htm, which is listed although nothing
        // was saved for it.
        for (const ListEntry &e : c.list) {
            QVERIFY2(!e.url.contains(QStringLiteral("mailto")), qPrintable(e.url));
            if (e.url.endsWith(QStringLiteral("/missing.htm"))) {
                QCOMPARE(e.state, Error);
                QCOMPARE(e.result, QStringLiteral("404 Not Found"));
            } else {
                // An HTML file ends as Parsed (10), as its links were read; anything else ends as
                // Saved (5).
                QCOMPARE(e.state, e.fileType == QStringLiteral("HTML") ? Parsed : Saved);
                // The result begins with the HTTP status, so a leading 2 accepts all answers of
                // success, such as "200 OK".
                QVERIFY2(e.result.startsWith(QLatin1Char('2')), qPrintable(e.url + QLatin1Char(' ') + e.result));
            }
        }
        // The start URL opens the list at level 0, the level the links are counted from.
        QCOMPARE(c.list.front().url, QString::fromStdString(site.url()));
        QCOMPARE(c.list.front().level, 0);

        // The completion message on standard output, and the task at its end.
        const QString &text = c.result.out;
        QVERIFY2(
            text.contains(u"Movrel Task Completed.\n\nTask Name: 127_0\nURL: "_s + QString::fromStdString(site.url())),
            qPrintable(text));
        // 18 pages and 8 resources make up the 26 saved files. The one page not found is the same
        // missing.htm that turns the exit status into 1.
        QVERIFY2(text.contains(QStringLiteral("Pages:\n    18 downloaded\n    1 not found")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Resources:\n    8 downloaded\n    0 not found")), qPrintable(text));
        // 7 is the status of a task that ran to its end into a folder, even with a failed URL; a
        // run stopped by a signal leaves 3, as stopAndResume checks.
        QCOMPARE(taskValue(c.taskFile, "Status"), QStringLiteral("7"));
        QCOMPARE(taskValue(c.taskFile, "Schedule"), QString());
        QVERIFY(c.taskFile.contains(QStringLiteral("/Tasks/General/127_0.mvt")));
    }

    // Names in present and absent are relative to the host's folder. Each row needs both: present
    // shows that the copy ran and went far enough, absent that the option held something back.
    void profileOptions_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("depth 0: the start page and its images")
            << u"/"_s << QStringList{u"--depth"_s, u"0"_s}
            << QStringList{u"index.htm"_s, u"images/logo.gif"_s, u"images/paper.gif"_s}
            << QStringList{u"about.htm"_s, u"frames.htm"_s};
        QTest::newRow("only pages by type")
            << u"/"_s << QStringList{u"--types"_s, u".htm,.html"_s} << QStringList{u"news/archive/2022.htm"_s}
            << QStringList{u"images/logo.gif"_s, u"docs/notes.txt"_s};
        QTest::newRow("exclude rule for pages")
            << u"/"_s << QStringList{u"--exclude"_s, u"[PL]news"_s} << QStringList{u"refresh.htm"_s, u"map/north.htm"_s}
            << QStringList{u"news/latest.htm"_s, u"news/archive/2023.htm"_s};
        QTest::newRow("include rule for pages lets every resource pass")
            << u"/"_s << QStringList{u"--include"_s, u"[PL]docs"_s}
            << QStringList{u"docs/guide/advanced.htm"_s, u"images/logo.gif"_s, u"images/paper.gif"_s}
            << QStringList{u"about.htm"_s, u"map.htm"_s};
        // The logo lies outside /docs/ and is still expected: the limit on pages does not apply to
        // resources.
        QTest::newRow("pages in the start folder only")
            << u"/docs/"_s << QStringList{u"--pages"_s, u"dir"_s}
            << QStringList{u"docs/reference/index.htm"_s, u"images/logo.gif"_s}
            << QStringList{u"about.htm"_s, u"index.htm"_s};
        // The counterpart of the row above: with resources limited to the start folder as well,
        // the logo must not come.
        QTest::newRow("no resources outside the start folder")
            << u"/docs/"_s << QStringList{u"--resources"_s, u"dir"_s, u"--aggressive"_s, u"off"_s}
            << QStringList{u"docs/notes.txt"_s, u"docs/guide/advanced.htm"_s} << QStringList{u"images/logo.gif"_s};
        QTest::newRow("a map holds the pages only")
            << u"/"_s << QStringList{u"--map"_s} << QStringList{u"index.htm"_s, u"news/archive/2022.htm"_s}
            << QStringList{u"images/logo.gif"_s, u"docs/notes.txt"_s};
    }
    // Looks only for the names given in the row, not for the exact set of files, so the sample
    // site can grow without changing the rows.
    void profileOptions()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, options);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        SiteServer site(samplesite());
        Cli cli;
        QTemporaryDir out;
        const CliResult r =
            cli.run(QStringList{u"get"_s, QString::fromStdString(site.url(start.toStdString())), u"--to"_s, out.path()}
                    + options);
        // Both statuses are right here: 1 is given when the options let the run reach the link to
        // the missing page, 0 when they keep it away.
        QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.err));
        const QStringList names = namesOf(treeOf(out.path()));
        for (const QString &p : present)
            QVERIFY2(names.contains(u"127.0.0.1/"_s + p), qPrintable(p + u" missing from "_s + names.join(u' ')));
        for (const QString &a : absent)
            QVERIFY2(!names.contains(u"127.0.0.1/"_s + a), qPrintable(a));
    }

    // The rows differ only in the rule for pages, and otherHostPage tells whether the page on the
    // second host is to be copied.
    void secondHost_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<bool>("otherHostPage");
        QTest::newRow("pages on the current site") << u"site"_s << false;
        QTest::newRow("pages anywhere") << u"anywhere"_s << true;
    }
    // One server plays two hosts, because the program is given the server by its address in the
    // start URL and by the name localhost in the links. This gives two host folders without
    // needing a second machine or a name lookup outside.
    void secondHost()
    {
        QFETCH(QString, pages);
        QFETCH(bool, otherHostPage);
        SiteServer site(samplesite());
        TestHttpServer &s = site.server;
        const std::string other = s.urlFor("localhost", "/e2e/other.htm");
        const std::string logo = s.urlFor("localhost", "/e2e/logo.gif");
        s.respond(
            "/e2e/start.htm",
            HttpResponse::ok(QByteArray::fromStdString("<HTML><BODY><A HREF=\"" + other + "\">Other</A> <IMG SRC=\""
                                                       + logo + "\"> <A HREF=\"local.htm\">Here</A></BODY></HTML>")));
        s.respond("/e2e/local.htm", HttpResponse::ok("<HTML><BODY><P>Here.</P></BODY></HTML>"));
        s.route("localhost", "/e2e/other.htm", [](const HttpRequest &) {
            return HttpResponse::ok("<HTML><BODY><A HREF=\"/e2e/local.htm\">Back</A></BODY></HTML>");
        });
        s.route("localhost", "/e2e/logo.gif", [](const HttpRequest &) {
            return HttpResponse::ok(sampleGif(), "image/gif");
        });
        Cli cli;
        QTemporaryDir out;
        const CliResult r = cli.run(
            {u"get"_s, QString::fromStdString(s.url("/e2e/start.htm")), u"--to"_s, out.path(), u"--pages"_s, pages});
        QCOMPARE(r.exitCode, 0);
        const QStringList names = namesOf(treeOf(out.path()));
        // The image is expected in both rows: a page's image may come from another host even when
        // pages must stay on the current site.
        QVERIFY2(names.contains(u"localhost/e2e/logo.gif"_s), qPrintable(names.join(u' ')));
        QCOMPARE(names.contains(u"localhost/e2e/other.htm"_s), otherHostPage);
        int checked = 0;
        const QStringList broken = brokenLinks(out.path(), {}, checked);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
        QVERIFY(checked >= 2);
        // A refused link stays as it was written.
        QFile start(out.filePath(u"127.0.0.1/e2e/start.htm"_s));
        QVERIFY(start.open(QIODevice::ReadOnly));
        // Looks for the full URL in the saved start page. If the other page was copied, its link
        // now leads to the local file and the URL is gone; if it was refused, the URL must still
        // be there.
        QCOMPARE(start.readAll().contains(QByteArray::fromStdString(other)), !otherHostPage);
    }

    // The first run meets a server error on one image; the second, in recover mode, must fetch
    // that image and leave the rest alone.
    void recoverAfterServerFault()
    {
        SiteServer site(samplesite());
        TestHttpServer &s = site.server;
        // The route handler holds a share of the flag, so the flag lives as long as the handler
        // does. It is atomic so that the test can switch it while the server is answering.
        auto fault = std::make_shared<std::atomic<bool>>(true);
        s.respond("/e2e/start.htm",
                  HttpResponse::ok("<HTML><BODY><IMG SRC=\"flaky.gif\"><IMG SRC=\"good.gif\"></BODY></HTML>"));
        s.route("/e2e/good.gif", [](const HttpRequest &) { return HttpResponse::ok(sampleGif(), "image/gif"); });
        s.route("/e2e/flaky.gif", [fault](const HttpRequest &) {
            return fault->load() ? HttpResponse::status("500 Internal Server Error")
                                 : HttpResponse::ok(sampleGif(), "image/gif");
        });
        Cli cli;
        QTemporaryDir out;
        const std::string flaky = s.url("/e2e/flaky.gif");
        CliResult r = cli.run({u"get"_s, QString::fromStdString(s.url("/e2e/start.htm")), u"--to"_s, out.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QString::fromStdString("failed: " + flaky + " (500 Internal Server Error)")),
                 qPrintable(r.err));
        const QString taskFile = cli.taskFiles().value(0);
        const std::vector<ListEntry> firstList = readUrlList(dwnFileOf(taskFile)); // failed points into it
        const ListEntry *failed = entryFor(firstList, flaky);
        QVERIFY(failed);
        QCOMPARE(failed->state, Error);
        // The body of the error answer must not be left behind under the name of the image.
        QVERIFY(!QFileInfo::exists(out.filePath(u"127.0.0.1/e2e/flaky.gif"_s)));

        // The fault must be off before the second run starts, or the image would fail again.
        fault->store(false);
        // The log is not cleared between the runs, so the number before recovery is kept and
        // compared with the number after it.
        const size_t startFetches = s.requestsFor("/e2e/start.htm").size();
        r = cli.run({u"run"_s, taskFile, u"--mode"_s, u"recover"_s});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(u"Movrel Task Completed."_s), qPrintable(r.out));
        const std::vector<ListEntry> list = readUrlList(dwnFileOf(taskFile));
        const ListEntry *recovered = entryFor(list, flaky);
        QVERIFY(recovered);
        QCOMPARE(recovered->state, Saved);
        // The size shows that the real image was saved this time.
        QVERIFY(QFileInfo(out.filePath(u"127.0.0.1/e2e/flaky.gif"_s)).size() == sampleGif().size());
        // Only the failed URL was fetched again.
        QCOMPARE(s.requestsFor("/e2e/start.htm").size(), startFetches);
        // The entry that was not tried again must survive the rewriting of the URL list with its
        // state unchanged.
        QCOMPARE(entryFor(list, s.url("/e2e/good.gif"))->state, Saved);
    }

    // An empty resumeMode means that no --mode is given, which tests the default. The two signals
    // must both lead to an orderly stop.
    void stopAndResume_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QStringList>("resumeMode");
        QTest::newRow("Ctrl-C, then resume") << int(SIGINT) << QStringList{u"--mode"_s, u"resume"_s};
        // A task with a URL list resumes unless told otherwise.
        QTest::newRow("SIGTERM, then run") << int(SIGTERM) << QStringList{};
    }
    // Makes an undisturbed copy for reference, stops a second one with a signal, resumes it and
    // expects the same files and outcomes. Both copies use the same server, since the URLs
    // compared at the end contain its port.
    void stopAndResume()
    {
        QFETCH(int, signal);
        QFETCH(QStringList, resumeMode);
        SiteServer site(samplesite());
        Cli reference;
        QTemporaryDir refOut;
        const Copy whole = copySite(reference, site, refOut.path());
        QCOMPARE(whole.result.exitCode, 1);

        // The log still holds the requests of the reference copy; left there, they would satisfy
        // the wait for 8 requests below before the second copy had begun.
        site.server.clearRequests();
        // Slow answers over a single connection make the copy last: at 8 requests, most of the 27
        // URLs are still to come.
        site.setDelay(150);
        Cli cli;
        QTemporaryDir out;
        QProcess process;
        // Started without waiting for its end, because the signal must reach it while it runs.
        cli.start(process,
                  {u"get"_s, QString::fromStdString(site.url()), u"--to"_s, out.path(), u"--connections"_s, u"1"_s});
        // The process id used for the signal is valid only once the process has started.
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(site.server.requestCount() >= 8, 60000);
        ::kill(pid_t(process.processId()), signal);
        const CliResult stopped = Cli::finish(process, 60000);
        QCOMPARE(stopped.exitCode, 130);
        QVERIFY2(stopped.err.contains(u"--mode resume"_s), qPrintable(stopped.err));
        const QString taskFile = cli.taskFiles().value(0);
        QCOMPARE(taskValue(taskFile, "Status"), QStringLiteral("3"));
        const std::vector<ListEntry> half = readUrlList(dwnFileOf(taskFile));
        QVERIFY(!half.empty());
        int waiting = 0;
        for (const ListEntry &e : half) {
            QVERIFY2(e.state != 1 && e.state != 2, qPrintable(e.url)); // nothing left in progress
            waiting += e.state == Waiting ? 1 : 0;
        }
        // If the copy had already ended, the resume would have nothing to do and the checks below
        // would prove nothing.
        QVERIFY2(waiting > 0, "the run was not stopped half-way");

        site.setDelay(0);
        // Cleared again, so that a request found below for a finished URL can come only from the
        // resumed run.
        site.server.clearRequests();
        const CliResult resumed = cli.run(QStringList{u"run"_s, taskFile} + resumeMode);
        // Resume fetches what was waiting, never what was done.
        int done = 0;
        for (const ListEntry &e : half) {
            if (e.state != Saved && e.state != Parsed)
                continue;
            ++done;
            // The server's log is searched by path, so scheme, host and query are dropped from the
            // URL.
            const std::string path = QUrl(e.url).path().toStdString();
            QVERIFY2(site.server.requestsFor(path).empty(), qPrintable(e.url));
        }
        // Makes sure that the loop above checked at least one finished URL.
        QVERIFY(done > 0);
        // As in the reference copy, the missing page keeps the status at 1 although the resume
        // itself went through.
        QCOMPARE(resumed.exitCode, 1);
        QCOMPARE(treeOf(out.path()), treeOf(refOut.path()));
        QCOMPARE(outcomeOf(readUrlList(dwnFileOf(taskFile))), outcomeOf(whole.list));
    }

    // The two modes may send different requests but must give the same result. Each has its own
    // home and folder, while the server is shared so that the URLs are equal.
    void pacedMatchesFast()
    {
        SiteServer site(samplesite());
        Cli fastCli, pacedCli;
        QTemporaryDir fastOut, pacedOut;
        const Copy fast = copySite(fastCli, site, fastOut.path());
        const Copy paced = copySite(pacedCli, site, pacedOut.path(), {u"--paced"_s});
        QCOMPARE(fast.result.exitCode, 1);
        QCOMPARE(paced.result.exitCode, 1);
        QCOMPARE(treeOf(pacedOut.path()), treeOf(fastOut.path()));
        QCOMPARE(outcomeOf(paced.list), outcomeOf(fast.list));
    }

    // A site with every kind of answer a copy meets: a redirect, a missing page, a body cut short
    // (continued with a range by the next run), two resources over the size limit (one that says
    // so in its head, one that does not), then an update run answered 304. Paced and fast runs
    // must leave the same URL list and the same files after each run, however they ask.
    void pacedMatchesFastOnEveryAnswer()
    {
        QTemporaryDir siteDir;
        // QVERIFY returns from the function it stands in without a value, so the lambda must
        // return nothing.
        const auto put = [&](const QString &name, const QByteArray &bytes) {
            QFile f(siteDir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // Makes bytes that are the same in each run but do not repeat in step, so that a part
        // joined at the wrong place changes the digest. Multiplying by 7 alone would repeat every
        // 256 bytes; the term i / 251 breaks that. With seed 'a' (97), byte 0 is 97, while byte
        // 256 is 97 + 1792 + 1, which wraps to 98.
        const auto bytes = [](int n, char seed) {
            QByteArray b(n, 0);
            for (int i = 0; i < n; ++i)
                b[i] = char(seed + i * 7 + i / 251);
            return b;
        };
        put(u"index.html"_s,
            "<HTML><HEAD><TITLE>Answers</TITLE></HEAD><BODY><A HREF=\"page2.htm\">Two</A> <A HREF=\"moved.htm\">Moved</A>"
            " <A HREF=\"missing.htm\">Gone</A> <IMG SRC=\"part.gif\"> <IMG SRC=\"big.gif\"> <IMG SRC=\"stream.gif\">"
            " <IMG SRC=\"small.gif\"></BODY></HTML>");
        // The link back to index.html adds a URL of its own beside "/". small.gif is named by both
        // pages but is to be fetched once.
        put(u"page2.htm"_s, "<HTML><BODY><A HREF=\"index.html\">Home</A> <IMG SRC=\"small.gif\"></BODY></HTML>");
        // No page links to this one; it is reached only through the redirection from moved.htm.
        put(u"page3.htm"_s, "<HTML><BODY><P>Moved here.</P> <A HREF=\"page2.htm\">Two</A></BODY></HTML>");
        put(u"part.gif"_s, bytes(4000, 'a'));
        // The sizes are set against the profile's limit of 5000 bytes for resources: 4000 and 900
        // pass, 20000 and the 9000 of the streamed image do not.
        put(u"big.gif"_s, bytes(20000, 'b'));
        put(u"small.gif"_s, bytes(900, 'c'));
        const QByteArray streamed = bytes(9000, 'd');

        SiteServer site(siteDir.path());
        TestHttpServer &s = site.server;
        s.setKeepAlive(true);
        // Shared with the handler, which clears it; each pass of the loop below sets it again.
        auto cut = std::make_shared<std::atomic<bool>>(true);
        const std::string partFile = siteDir.filePath(u"part.gif"_s).toStdString();
        // exchange(false) returns the old value and clears the flag in one step, so just the first
        // GET of each mode is slow. A HEAD request, which the paced mode sends first, does not use
        // the flag up, because the method is tested before it.
        s.route("/part.gif", [cut, partFile](const HttpRequest &request) {
            HttpResponse r = TestHttpServer::fileResponse(partFile, request);
            if (request.method == "GET" && cut->exchange(false)) {
                // Slow: the first run is stopped after the first piece.
                r.pieceSize = 1500;
                r.pieceDelayMs = 2000;
            }
            return r;
        });
        // A chunked answer has no length in its head, so the program can notice the limit only
        // while the body arrives. That leads to a different message from the one for big.gif,
        // whose size is known beforehand.
        s.route("/stream.gif", [streamed](const HttpRequest &) {
            HttpResponse r;
            r.headers = {"Content-Type: image/gif"};
            r.body = streamed;
            r.chunked = true;
            return r;
        });
        s.redirect("/moved.htm", "/page3.htm", "301 Moved Permanently");

        struct Snapshot {
            std::map<QString, QByteArray> tree;
            std::set<QString> list;
        };
        // Stricter than outcomeOf, since date and size are included: the modes must agree on these
        // fields too.
        const auto records = [](const QString &taskFile) {
            std::set<QString> out;
            for (const ListEntry &e : readUrlList(dwnFileOf(taskFile)))
                out.insert(QStringList{e.url, QString::number(e.state), e.result, e.fileType, e.date, e.size}.join(u'|'));
            return out;
        };
        // Written as a profile file, with CRLF line ends. The setting this test depends on is
        // Resource File Size Max=5000. The later pieces need no u prefix, as adjacent literals
        // join into one.
        const QString limits =
            u"[Profile]\r\nProfile Name=Limits\r\nFile Types=\r\nPage Location=1\r\nResource Location=2\r\n"
            "Depth=-1\r\nAggressive Parser=1\r\nUse Start Page Title=1\r\nModern Web=1\r\nURL Filters Exclude=\r\n"
            "URL Filters Include=\r\nPage File Size Min=0\r\nPage File Size Max=0\r\nResource File Size Min=0\r\n"
            "Resource File Size Max=5000\r\nMax URLs=1000000\r\n"_s;
        // For each mode, the snapshots after the resume, the update and the recovery, in that
        // order; they are compared by position at the end.
        std::map<bool, std::vector<Snapshot>> runs;
        for (const bool paced : {false, true}) {
            Cli cli;
            // The folder must exist before the profile can be opened for writing.
            QDir().mkpath(cli.home.filePath(u"Profiles"_s));
            QFile profile(cli.home.filePath(u"Profiles/Limits.mvp"_s));
            QVERIFY(profile.open(QIODevice::WriteOnly));
            profile.write(limits.toUtf8());
            // Closed before the program starts, so that the whole text has reached the file.
            profile.close();
            QTemporaryDir out;
            const QStringList mode = paced ? QStringList{u"--paced"_s} : QStringList{};
            // The pass before has used up the slow answer, so it is made ready again; otherwise
            // the second mode would get the image in one go and have nothing to resume.
            cut->store(true);
            s.clearRequests();
            // The server counts connections over its whole life, so the number before this pass is
            // subtracted later.
            const int connectionsBefore = s.connectionCount();
            QProcess first;
            cli.start(first,
                      QStringList{u"get"_s, QString::fromStdString(site.url()), u"--to"_s, out.path(), u"--profile"_s,
                                  u"Limits"_s}
                          + mode);
            QVERIFY(first.waitForStarted());
            // Stopped while the slow part is half-way: its first piece came, its second is due.
            QTRY_VERIFY_WITH_TIMEOUT(!s.requestsFor("/part.gif").empty(), 60000);
            const auto asked = s.requestsFor("/part.gif").front().received;
            // The time is taken from the moment the server received the request, not from the
            // start of the program. It must fall after the first piece and before the second:
            // changing the piece size, the delay or this wait also changes the 1500 bytes expected
            // below.
            QTRY_VERIFY_WITH_TIMEOUT(std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(3000), 10000);
            ::kill(pid_t(first.processId()), SIGINT);
            QCOMPARE(Cli::finish(first, 60000).exitCode, 130);
            const QString taskFile = cli.taskFiles().value(0);
            QVERIFY(!taskFile.isEmpty());
            // Checked for the fast mode alone, because the paced mode sends a HEAD before a GET
            // and so has other numbers.
            if (!paced) {
                // One GET per URL (ten: "/" and "index.html" are two, the redirection and its
                // target two more), on kept connections; robots.txt is read once before them, by
                // a client of its own.
                std::vector<HttpRequest> sent = s.requests();
                const auto robots = std::remove_if(sent.begin(), sent.end(), [](const HttpRequest &r) {
                    return r.path == "/robots.txt";
                });
                // remove_if moves the requests to keep to the front; the distance from there to
                // the end is the number of robots.txt requests, which must be exactly one.
                QCOMPARE(std::distance(robots, sent.end()), 1);
                sent.erase(robots, sent.end());
                QStringList lines;
                for (const HttpRequest &request : sent) {
                    lines << QString::fromStdString(request.requestLine);
                    QCOMPARE(request.header("Connection"), std::string("keep-alive"));
                }
                QVERIFY2(sent.size() == size_t(10) && lines.filter(u" HTTP/1.1"_s).size() == 10,
                         qPrintable(lines.join(u'\n')));
                // The ten GETs and the one for robots.txt make 11 requests. Fewer than 11 new
                // connections means that at least one was used again.
                QVERIFY2(s.connectionCount() - connectionsBefore < int(sent.size()) + 1,
                         qPrintable(QString::number(s.connectionCount() - connectionsBefore)));
            }
            QString partResult;
            for (const ListEntry &e : readUrlList(dwnFileOf(taskFile)))
                if (e.url.endsWith(u"/part.gif"_s))
                    partResult = QString::number(e.state) + u' ' + e.result;
            // State 0 is Waiting, which makes the resumed run take the image up again; the text
            // records how much of it is on disk.
            QCOMPARE(partResult, u"0 Incomplete (1500 bytes)"_s);

            // The resumed run goes on with the part from where it stopped (206).
            s.clearRequests();
            CliResult r = cli.run(QStringList{u"run"_s, taskFile} + mode);
            QCOMPARE(r.exitCode, 1);
            const std::vector<HttpRequest> resumed = s.requestsFor("/part.gif");
            QCOMPARE(resumed.size(), size_t(paced ? 2 : 1)); // HEAD and GET when paced
            // The range starts at offset 1499, the last of the 1500 bytes already kept, so the
            // answer overlaps the file by one byte.
            for (const HttpRequest &request : resumed)
                QCOMPARE(request.header("Range"), std::string("Bytes=1499-"));
            runs[paced].push_back({treeOf(out.path()), records(taskFile)});
            // 1500 bytes kept and 2501 received make 4001, so the overlapping byte must count once
            // to give 4000.
            QCOMPARE(QFileInfo(out.filePath(u"127.0.0.1/part.gif"_s)).size(), qint64(4000));

            // The update run: nothing changed, every file is answered 304 and kept.
            s.clearRequests();
            // Only the end of the run is checked here, not its status; what it did shows in the
            // requests and the snapshot.
            r = cli.run(QStringList{u"run"_s, taskFile, u"--mode"_s, u"update"_s} + mode);
            QVERIFY2(r.finished, qPrintable(r.err));
            int conditional = 0;
            for (const HttpRequest &request : s.requests())
                conditional += request.hasHeader("If-Modified-Since") ? 1 : 0;
            // A lower bound rather than an exact number, as the two modes send different numbers
            // of requests.
            QVERIFY2(conditional >= 6, qPrintable(QString::number(conditional)));
            runs[paced].push_back({treeOf(out.path()), records(taskFile)});

            // Smart recovery asks again for what failed: the missing page and the refused files.
            s.clearRequests();
            r = cli.run(QStringList{u"run"_s, taskFile, u"--mode"_s, u"recover"_s} + mode);
            QVERIFY2(r.finished, qPrintable(r.err));
            QCOMPARE(s.requestsFor("/big.gif").size(), size_t(1)); // refused on its head in both modes
            runs[paced].push_back({treeOf(out.path()), records(taskFile)});
        }
        // Ensures that the loop below compares all three stages.
        QCOMPARE(runs[true].size(), size_t(3));
        for (size_t i = 0; i < runs[true].size(); ++i) {
            QCOMPARE(runs[false][i].tree, runs[true][i].tree);
            QCOMPARE(runs[false][i].list, runs[true][i].list);
        }
        // What the first run found, as both modes agree: each kind of answer once.
        const std::set<QString> &first = runs[true][0].list;
        // Builds the start of a line in the order used by records: URL, state, result. A line that
        // begins this way matches, so file type, date and size do not matter here.
        const auto has = [&](const std::string &path, int state, const QString &result) {
            for (const QString &line : first)
                if (line.startsWith(QString::fromStdString(site.url(path)) + u'|' + QString::number(state) + u'|' + result))
                    return true;
            return false;
        };
        QVERIFY2(has("/missing.htm", Error, u"404 Not Found"_s), qPrintable(QStringList(first.begin(), first.end()).join(u'\n')));
        QVERIFY(has("/big.gif", Error, u"Refused: 20000 bytes, more than the limit of 5000 bytes"_s));
        QVERIFY(has("/stream.gif", Error, u"Refused: the body is larger than 5000 bytes"_s));
        // The result is that of the last request, the one that continued the image, so it is 206
        // and not 200.
        QVERIFY(has("/part.gif", Saved, u"206 Partial Content"_s));
        QVERIFY(has("/small.gif", Saved, u"200 OK"_s));
        // The redirected URL keeps its own entry, with the result of the page it led to.
        QVERIFY(has("/moved.htm", Parsed, u"200 OK"_s));
        // A refused file must leave nothing in the folder.
        QVERIFY(!runs[true][0].tree.count(u"127.0.0.1/big.gif"_s));
    }

    // The start page itself cannot be fetched here, so the run has nothing to continue with. It
    // must end as incomplete, with the reason given, and still leave a task whose list holds the
    // one failed URL.
    void unreachableHost()
    {
        // Listening on a port chosen by the system and closing it again yields a port number where
        // a connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        probe.close(); // nothing listens there now
        Cli cli;
        QTemporaryDir out;
        const CliResult r = cli.run({u"get"_s, url, u"--to"_s, out.path()});
        QCOMPARE(r.exitCode, 1);
        const std::vector<ListEntry> list = readUrlList(dwnFileOf(cli.taskFiles().value(0)));
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].state, Error);
        QVERIFY2(r.err.contains(u"failed: "_s + url + u" ("_s), qPrintable(r.err));
        // The wording comes from the network layer, so only one word is looked for, in either
        // case.
        QVERIFY2(r.err.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(r.err));
        // A run that fails at its start page is not reported as completed: it says why.
        QVERIFY2(!r.out.contains(u"Movrel Task Completed."_s), qPrintable(r.out));
        QVERIFY2(r.err.contains(u"run incomplete: The start page could not be downloaded"_s), qPrintable(r.err));
    }

    // Checks the options that hold for one run: login, proxy, user agent and number of
    // connections. The process is set up by hand because the password is passed through the
    // environment, not on the command line.
    void processOptions()
    {
        // The proxy is the test server itself: the site's host name resolves nowhere else.
        SiteServer site(samplesite());
        site.server.requireAuth("/private/",
                                "ann",
                                "s3cret pass",
                                HttpResponse::ok("<HTML><BODY><IMG SRC=\"/images/dot.gif\"></BODY></HTML>"));
        Cli cli;
        QTemporaryDir out;
        QProcess process;
        QProcessEnvironment env = cli.environment();
        env.insert(u"MOVREL_PASSWORD"_s, u"s3cret pass"_s);
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(MOVREL_CLI_PATH));
        process.setArguments({u"get"_s,
                              u"http://site.test/private/"_s,
                              u"--to"_s,
                              out.path(),
                              u"--user"_s,
                              u"ann"_s,
                              u"--proxy"_s,
                              QString::fromStdString(site.server.hostAndPort()),
                              u"--user-agent"_s,
                              u"MovrelTest/1.0"_s,
                              u"--connections"_s,
                              u"3"_s});
        process.start();
        const CliResult r = Cli::finish(process, 120000);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFileInfo::exists(out.filePath(u"site.test/private/index.htm"_s)));
        // The image lies outside /private/, so it shows that the copy went on from the protected
        // page.
        QVERIFY(QFileInfo::exists(out.filePath(u"site.test/images/dot.gif"_s)));
        const std::vector<HttpRequest> requests = site.server.requests();
        QVERIFY(!requests.empty());
        for (const HttpRequest &q : requests) {
            // A client that uses a proxy sends the full URL in its request line, where a direct
            // request has just the path. This shows that each request went through the proxy.
            QVERIFY2(q.target.rfind("http://site.test/", 0) == 0, q.requestLine.c_str());
            QCOMPARE(q.header("User-Agent"), std::string("MovrelTest/1.0"));
        }
        // The password is kept only in protected form, and the proxy and the number of
        // connections were for this run only.
        QFile taskFile(cli.taskFiles().value(0));
        QVERIFY(taskFile.open(QIODevice::ReadOnly));
        // Part of the password is enough to find it if it were stored as plain text.
        QVERIFY(!taskFile.readAll().contains("s3cret"));
        int stores = 0;
        QDirIterator it(cli.home.path(), {u"*.reg"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile store(it.next());
            QVERIFY(store.open(QIODevice::ReadOnly));
            const QByteArray text = store.readAll();
            ++stores;
            // The port is known only to this run, so finding it in a settings file would mean that
            // the proxy was saved.
            QVERIFY2(!text.contains(QByteArray::number(site.server.port())), qPrintable(store.fileName()));
            // 3 is the number given on the command line above; the two must be changed together.
            QVERIFY2(!text.contains("\"Connections\"=dword:00000003"), text.constData());
        }
        // Without a settings file the loop would check nothing and the test would still pass.
        QVERIFY(stores > 0);
    }
};

// The .moc file has to be included after the class, because a class with Q_OBJECT that is declared
// in a .cpp file gets its generated code that way.
MOVREL_TEST_MAIN(TestE2E)
#include "tst_e2e.moc"
