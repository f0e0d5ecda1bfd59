// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// Copies of small sites built after faults that real documentation sites showed: a code example
// that looked like a link and made a crawl without end, page text and attribute values that were
// rewritten although they are no links, and local links to files that were never saved.
#include <QFile>
#include <QProcess>

#include "tests/cli/CliHarness.h"
#include "tests/fixtures/TestHome.h"

using namespace mv::test;
using namespace mv::test::cli;
using namespace Qt::Literals::StringLiterals;

namespace
{

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const ListEntry *entryFor(const std::vector<ListEntry> &list, const std::string &url)
{
    for (const ListEntry &e : list)
        if (e.url == QString::fromStdString(url))
            return &e;
    return nullptr;
}

QByteArray gif()
{
    return QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
}

// Values that are no links, each as it stands in the test page; the copy must hold every one of
// them byte for byte.
const char *const NonLinks[] = {
    "<script type=\"text/javascript\">",
    "data-url_root=\"../\"",
    "<link rel=\"icon\" type=\"image/png\"",
    "<p class=\"doc.section\" id=\"x.y\" title=\"zipfile.ZipInfo\" lang=\"en/gb\">",
    "<img alt=\"see img/other.gif\" name=\"pic.gif\" src=\"pic.gif\">",
    "<pre>&lt;Directory \"/\"&gt; RewriteRule \"(.*)\" \"/index.htm\"</pre>",
    "<input value=\"a/b.htm\" type=\"text\">",
    "<meta name=\"description\" content=\"docs/intro.htm\">",
    "<link media=\"print/x.css\" sizes=\"16/16.png\" charset=\"utf-8\">",
    "var re = \"\\\\.\\\\.\\\\/\"; var t = \"text/html\"; var up = \"../\"; var all = \"*.htm\";",
};

} // namespace

class TestRealSites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    // A folder page that the server answers for every path below it (as a server does for
    // "misc//././/"), with a code example between two scripts and a link one folder deeper.
    void crawlTrapEnds()
    {
        TestHttpServer s;
        const QByteArray page = "<html><head><title>Misc &#8212; Logs &amp; Files</title>"
                                "<script type=\"text/javascript\">var v = 1;</script></head><body>\n"
                                "<pre>grep -c \"\\.\\.\\/\" access_log</pre>\n"
                                "<a href=\"misc/\">deeper</a> <a href=\"page.htm\">page</a>\n"
                                "<script>var w = 2;</script></body></html>\n";
        s.routePrefix("/da/", [page](const HttpRequest &) { return HttpResponse::ok(page); });
        Cli cli;
        QTemporaryDir out;
        const CliResult r =
            cli.run({u"get"_s, QString::fromStdString(s.url("/da/misc/")), u"--to"_s, out.path()}, 60000);
        QVERIFY2(r.finished, qPrintable(r.err));
        const std::vector<ListEntry> list = readUrlList(dwnFileOf(cli.taskFiles().value(0)));
        QStringList urls;
        for (const ListEntry &e : list)
            urls << e.url;
        const QString root = QString::fromStdString(s.url("/da/"));
        // Three levels of the same folder are a trap: refused, listed, and nothing below them.
        const ListEntry *trap = entryFor(list, s.url("/da/misc/misc/misc/"));
        QVERIFY2(trap, qPrintable(urls.join(u'\n')));
        QCOMPARE(trap->state, 3); // Error
        QCOMPARE(trap->result, u"Refused: looks like a crawl trap"_s);
        for (const QString &u : urls) {
            QVERIFY2(!u.contains(u"misc/misc/misc/misc"_s) && !u.contains(u"//"_s.repeated(1) + u"."_s)
                         && u.mid(7).indexOf(u"//"_s) < 0 && !u.contains(u"%2E"_s, Qt::CaseInsensitive),
                     qPrintable(u));
        }
        QVERIFY2(list.size() <= 6, qPrintable(urls.join(u'\n')));
        for (const HttpRequest &q : s.requests())
            QVERIFY2(q.path.find("misc/misc/misc/") == std::string::npos, q.path.c_str());
        QVERIFY2(r.err.contains(u"Refused: looks like a crawl trap"_s) || r.out.contains(u"1 not found"_s),
                 qPrintable(r.out + r.err));
        // The start page's title with its references decoded.
        QCOMPARE(taskValue(cli.taskFiles().value(0), "Start Page Title"), u"Misc \u2014 Logs & Files"_s);

        // A Smart Recovery retries what failed, but a trap stays refused and is never fetched.
        const CliResult again = cli.run({u"run"_s, cli.taskFiles().value(0), u"--mode"_s, u"recover"_s}, 60000);
        QVERIFY2(again.finished, qPrintable(again.err));
        const std::vector<ListEntry> after = readUrlList(dwnFileOf(cli.taskFiles().value(0)));
        const ListEntry *still = entryFor(after, s.url("/da/misc/misc/misc/"));
        QVERIFY(still);
        QCOMPARE(still->state, 3);
        QCOMPARE(still->result, u"Refused: looks like a crawl trap"_s);
        for (const HttpRequest &q : s.requests())
            QVERIFY2(q.path.find("misc/misc/misc/") == std::string::npos, q.path.c_str());
    }

    // The wider quoted-string pass (profile "page"): links in script code and event handlers are
    // found and rewritten, every value of the table of non-links stays byte for byte, and no
    // request goes out for a non-link.
    void quotedStringsTakeOnlyLinks()
    {
        TestHttpServer s;
        QByteArray page = "<html><head><title>t</title>\n";
        for (const char *v : NonLinks)
            page += QByteArray(v).startsWith("var ")       ? "<script>" + QByteArray(v) + "</script>\n"
                    : QByteArray(v).startsWith("<script") ? QByteArray(v) + "var s = 1;</script>\n"
                                                          : QByteArray(v) + "\n";
        page += "<div data-url_root=\"../\"></div>\n"
                "<script type=\"text/javascript\">var on = 'images/on.gif'; var m = \"../menu.htm\";"
                " var d = 'sub/';</script>\n"
                "<a href=\"x.htm\" onmouseover=\"document.i.src='images/over.gif'\">x</a>\n"
                "<applet codebase=\"applets/\" code=\"Hello.class\" width=\"10\"></applet>\n"
                "</body></html>\n";
        s.respond("/docs/start.htm", HttpResponse::ok(page));
        for (const char *p : {"/docs/x.htm", "/menu.htm", "/docs/sub/"})
            s.respond(p, HttpResponse::ok("<html><body>p</body></html>"));
        for (const char *p : {"/docs/images/on.gif", "/docs/images/over.gif", "/docs/pic.gif"})
            s.respond(p, HttpResponse::ok(gif(), "image/gif"));
        s.respond("/docs/applets/Hello.class", HttpResponse::ok("cafebabe", "application/java"));
        Cli cli;
        QTemporaryDir out;
        const CliResult r = cli.run({u"get"_s, QString::fromStdString(s.url("/docs/start.htm")), u"--to"_s,
                                     out.path(), u"--aggressive"_s, u"page"_s, u"--pages"_s, u"site"_s},
                                    60000);
        QVERIFY2(r.finished, qPrintable(r.err));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err)); // no request for a non-link: nothing failed
        const QByteArray saved = fileText(out.filePath(u"127.0.0.1/docs/start.htm"_s));
        for (const char *v : NonLinks)
            QVERIFY2(saved.contains(v), v);
        QVERIFY(saved.contains("<div data-url_root=\"../\"></div>"));
        // Links in script code and in an event handler: fetched, and rewritten where the local
        // name differs.
        for (const char *p : {"/docs/images/on.gif", "/menu.htm", "/docs/images/over.gif", "/docs/sub/"})
            QVERIFY2(!s.requestsFor(p).empty(), p);
        QVERIFY(saved.contains("var on = 'images/on.gif'; var m = \"../menu.htm\"; var d = 'sub/index.htm';"));
        QVERIFY(saved.contains("src='images/over.gif'"));
        // The applet keeps a working pair: CODEBASE as written, CODE relative to it.
        QVERIFY2(saved.contains("<applet codebase=\"applets/\" code=\"Hello.class\""), saved.constData());
        QVERIFY(QFileInfo::exists(out.filePath(u"127.0.0.1/docs/applets/Hello.class"_s)));
        QVERIFY(s.requestsFor("/docs/applets/").empty());
        for (const HttpRequest &q : s.requests())
            QVERIFY2(q.path.find("javascript") == std::string::npos && q.path.find("ZipInfo") == std::string::npos
                         && q.path.find("/image/") == std::string::npos && q.path.find("intro") == std::string::npos,
                     q.path.c_str());
    }

    // A failed link points to the site after the run, and is local again after a Smart
    // Recovery that fetches it.
    void deadLinksWrittenBackAndRestored()
    {
        TestHttpServer s;
        auto fault = std::make_shared<std::atomic<bool>>(true);
        // Another host's image that is missing: taken as a resource from anywhere, it fails.
        std::string other = s.url("/elsewhere/pic.gif");
        other.replace(other.find("127.0.0.1"), 9, "localhost");
        s.respond("/e2e/start.htm",
                  HttpResponse::ok("<HTML><BODY><A HREF=\"flaky.htm#part\">f</A> <IMG SRC=\"good.gif\">"
                                   "<A HREF=\"sub/more.htm\">m</A> <IMG SRC=\""
                                   + QByteArray::fromStdString(other) + "\"></BODY></HTML>"));
        s.respond("/e2e/sub/more.htm", HttpResponse::ok("<html><body><a href=\"../flaky.htm\">back</a></body></html>"));
        s.respond("/e2e/good.gif", HttpResponse::ok(gif(), "image/gif"));
        s.route("/e2e/flaky.htm", [fault](const HttpRequest &) {
            return fault->load() ? HttpResponse::status("500 Internal Server Error")
                                 : HttpResponse::ok("<html><body>ok</body></html>");
        });
        Cli cli;
        QTemporaryDir out;
        const std::string flaky = s.url("/e2e/flaky.htm");
        CliResult r = cli.run({u"get"_s, QString::fromStdString(s.url("/e2e/start.htm")), u"--to"_s, out.path()});
        QCOMPARE(r.exitCode, 1);
        const QString start = out.filePath(u"127.0.0.1/e2e/start.htm"_s);
        const QString more = out.filePath(u"127.0.0.1/e2e/sub/more.htm"_s);
        QVERIFY2(fileText(start).contains("<A HREF=\"" + QByteArray::fromStdString(flaky) + "#part\">"),
                 fileText(start).constData());
        QVERIFY2(fileText(more).contains("<a href=\"" + QByteArray::fromStdString(flaky) + "\">"),
                 fileText(more).constData());
        QVERIFY(fileText(start).contains("<IMG SRC=\"good.gif\">")); // a working local link stays
        QVERIFY2(fileText(start).contains("<IMG SRC=\"" + QByteArray::fromStdString(other) + "\">"),
                 fileText(start).constData());
        QVERIFY(!s.requestsFor("/elsewhere/pic.gif").empty());

        fault->store(false);
        r = cli.run({u"run"_s, cli.taskFiles().value(0), u"--mode"_s, u"recover"_s});
        QCOMPARE(r.exitCode, 1); // the other host's image is still missing
        QVERIFY(QFileInfo::exists(out.filePath(u"127.0.0.1/e2e/flaky.htm"_s)));
        QVERIFY(fileText(start).contains("<IMG SRC=\"" + QByteArray::fromStdString(other) + "\">"));
        QVERIFY2(fileText(start).contains("<A HREF=\"flaky.htm#part\">"), fileText(start).constData());
        QVERIFY2(fileText(more).contains("<a href=\"../flaky.htm\">"), fileText(more).constData());
    }

    // Many pages with the same failed link: the pass over them is shared out between threads,
    // and every page comes out written back, then local again after the recovery.
    void deadLinksOnManyPages()
    {
        TestHttpServer s;
        auto fault = std::make_shared<std::atomic<bool>>(true);
        constexpr int Pages = 150;
        QByteArray start = "<html><body>";
        for (int i = 0; i < Pages; ++i)
            start += "<a href=\"p" + QByteArray::number(i) + ".htm\">p</a>";
        start += "</body></html>";
        s.respond("/m/start.htm", HttpResponse::ok(start));
        // Every tenth page links to another failing file instead, whose name a link holds
        // percent-encoded.
        s.routePrefix("/m/p", [](const HttpRequest &q) {
            const bool tenth = q.path.size() >= 6 && q.path.compare(q.path.size() - 5, 5, "0.htm") == 0;
            return HttpResponse::ok("<html><body><a href=\""
                                    + QByteArray(tenth ? "bad%7Ename.htm" : "flaky.htm")
                                    + "\">f</a> <a href=\"start.htm\">s</a></body></html>");
        });
        for (const char *failing : {"/m/flaky.htm", "/m/bad%7Ename.htm"})
            s.route(failing, [fault](const HttpRequest &) {
                return fault->load() ? HttpResponse::status("500 Internal Server Error")
                                     : HttpResponse::ok("<html><body>ok</body></html>");
            });
        Cli cli;
        QTemporaryDir out;
        CliResult r = cli.run({u"get"_s, QString::fromStdString(s.url("/m/start.htm")), u"--to"_s, out.path()});
        QCOMPARE(r.exitCode, 1);
        const QByteArray flaky = QByteArray::fromStdString(s.url("/m/flaky.htm"));
        const auto page = [&out](int i) { return out.filePath(u"127.0.0.1/m/p"_s + QString::number(i) + u".htm"_s); };
        const QByteArray bad = QByteArray::fromStdString(s.url("/m/bad%7Ename.htm"));
        for (int i = 0; i < Pages; ++i) {
            const QByteArray text = fileText(page(i));
            QVERIFY2(text.contains("<a href=\"" + (i % 10 == 0 ? bad : flaky) + "\">")
                         && text.contains("<a href=\"start.htm\">"),
                     text.constData());
        }
        // A page without a failed link is left as the parser wrote it.
        QVERIFY(fileText(out.filePath(u"127.0.0.1/m/start.htm"_s)).contains("<a href=\"p149.htm\">"));
        QCOMPARE(QFile(QFileInfo(cli.taskFiles().value(0)).path() + u"/"_s
                       + QFileInfo(cli.taskFiles().value(0)).completeBaseName() + u".dwn.links"_s)
                     .exists(),
                 true);

        fault->store(false);
        r = cli.run({u"run"_s, cli.taskFiles().value(0), u"--mode"_s, u"recover"_s});
        QCOMPARE(r.exitCode, 0);
        for (int i = 0; i < Pages; ++i) {
            QVERIFY2(fileText(page(i)).contains(i % 10 == 0 ? "<a href=\"bad" : "<a href=\"flaky.htm\">"),
                     fileText(page(i)).constData());
            QVERIFY2(!fileText(page(i)).contains(bad), fileText(page(i)).constData());
        }
    }

    // Movrel mode: the archive's entry of a page with a failed link holds the absolute URL after
    // the run (the entry replaced, not added twice), and the local link after a recovery.
    void deadLinksInsideTheArchive()
    {
        TestHttpServer s;
        auto fault = std::make_shared<std::atomic<bool>>(true);
        s.respond("/z/start.htm", HttpResponse::ok("<html><body><a href=\"flaky.htm\">f</a></body></html>"));
        s.route("/z/flaky.htm", [fault](const HttpRequest &) {
            return fault->load() ? HttpResponse::status("500 Internal Server Error")
                                 : HttpResponse::ok("<html><body>ok</body></html>");
        });
        Cli cli;
        CliResult r = cli.run({u"get"_s, QString::fromStdString(s.url("/z/start.htm"))});
        QCOMPARE(r.exitCode, 1);
        const QString taskFile = cli.taskFiles().value(0);
        const QString archive = taskValue(taskFile, "Destination");
        QVERIFY2(QFileInfo::exists(archive), qPrintable(archive));
        auto entries = [&archive] {
            QProcess p;
            p.start(u"zipinfo"_s, {u"-1"_s, archive});
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAll()).split(u'\n', Qt::SkipEmptyParts);
        };
        auto entryText = [&archive](const QString &name) {
            QProcess p;
            p.start(u"unzip"_s, {u"-p"_s, archive, name});
            p.waitForFinished(60000);
            return p.readAll();
        };
        QStringList names = entries();
        const QString page = names.filter(u"start.htm"_s).value(0);
        QVERIFY2(!page.isEmpty(), qPrintable(names.join(u' ')));
        QCOMPARE(names.filter(u"start.htm"_s).size(), 1);
        const QByteArray flaky = QByteArray::fromStdString(s.url("/z/flaky.htm"));
        QVERIFY2(entryText(page).contains("<a href=\"" + flaky + "\">"), entryText(page).constData());

        fault->store(false);
        r = cli.run({u"run"_s, taskFile, u"--mode"_s, u"recover"_s});
        QCOMPARE(r.exitCode, 0);
        names = entries();
        QCOMPARE(names.filter(u"start.htm"_s).size(), 1);
        QVERIFY(!names.filter(u"flaky.htm"_s).isEmpty());
        QVERIFY2(entryText(page).contains("<a href=\"flaky.htm\">"), entryText(page).constData());
    }

    // "Max URLs" bounds a run: the list stops growing at the cap, with one item that says why.
    void urlCap()
    {
        TestHttpServer s;
        QByteArray page = "<html><body>";
        for (int i = 0; i < 20; ++i)
            page += "<a href=\"p" + QByteArray::number(i) + ".htm\">p</a>";
        page += "</body></html>";
        s.routePrefix("/cap/", [page](const HttpRequest &) { return HttpResponse::ok(page); });
        Cli cli;
        QTemporaryDir out;
        // The first run makes the task; its profile then gets a cap of 5 and the task runs again.
        CliResult r = cli.run({u"get"_s, QString::fromStdString(s.url("/cap/index.htm")), u"--to"_s, out.path(),
                               u"--depth"_s, u"0"_s});
        QVERIFY(r.finished);
        const QString taskFile = cli.taskFiles().value(0);
        mv::IniFile ini(taskFile.toStdString());
        ini.writeInteger("Profile", "Max URLs", 5);
        ini.writeInteger("Profile", "Depth", -1);
        QVERIFY(ini.save().ok());
        r = cli.run({u"run"_s, taskFile, u"--mode"_s, u"restart"_s});
        QVERIFY(r.finished);
        const std::vector<ListEntry> list = readUrlList(dwnFileOf(taskFile));
        QCOMPARE(list.size(), size_t(6));
        QCOMPARE(list.back().state, 3);
        QCOMPARE(list.back().result, u"Refused: the run reached its limit of 5 URLs (Max URLs)"_s);
        QVERIFY2(s.requestCount() < 40, qPrintable(QString::number(s.requestCount())));
    }
};

MOVREL_TEST_MAIN(TestRealSites)
#include "tst_realsites.moc"
