// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MVClasses.h"
#include "core/MVURLModern.h"
#include "engine/MVThreadParse.h"
#include "platform/MVFiles.h"
#include "platform/MVRegistry.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "tests/fixtures/TestHome.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{

const std::string Start = "http://h/a/index.htm";

// Builds a task the parser can work on without any run behind it. With the two location settings
// used here a page link to another host is refused (other.example in the edge test) while an image
// from another host is accepted (cdn.example). StartFresh comes last because it needs the URL,
// file name and destination in place. Tests that need another depth or parser mode change the
// Profile afterwards.
std::unique_ptr<TMVTask> makeTask(const std::string &name, const std::string &startURL = Start, bool intranet = true)
{
    auto task = std::make_unique<TMVTask>();
    task->Name = name;
    task->FileName = mv::test::home().path() + "Tasks/General/" + name + ".mvt";
    task->URL = startURL;
    task->IntranetMode = intranet;
    task->Destination = mv::test::home().path() + "Sites/" + name + "/";
    task->Profile.PageLocation = 1;
    task->Profile.ResourceLocation = 2;
    task->Profile.Depth = -1;
    task->Profile.AggressiveParser = 0;
    StartFresh(task.get());
    return task;
}

std::vector<std::string> urls(const TMVTask *task)
{
    std::vector<std::string> out;
    for (size_t k = 0; k < task->UrlList.ItemCount(); ++k)
        out.push_back(task->UrlList.Line(2 * k));
    return out;
}

// Finds an item by the exact text of its URL and gives null when the list does not hold it. Tests
// use that null as proof that a link was refused or never found.
TMVQItem *itemOf(TMVTask *task, const std::string &url)
{
    for (size_t k = 0; k < task->UrlList.ItemCount(); ++k)
        if (task->UrlList.Line(2 * k) == url)
            return task->UrlList.ItemAt(k);
    return nullptr;
}

std::string localFile(const TMVTask *task, const std::string &url)
{
    return ComputeLocalFile(task, url);
}

void writeFile(const std::string &path, const std::string &text)
{
    QVERIFY(mv::forceDirectories(mv::extractFilePath(path)));
    QVERIFY(mv::writeFileAtomic(path, text).ok());
}

// A file that cannot be read gives a marker text instead of stopping the test, so a comparison
// fails with that marker in its message, and tests of missing files can ignore the result.
std::string readFile(const std::string &path)
{
    return mv::readWholeFile(path).valueOr("<unreadable>");
}

// The item of url (added when missing) as a page the fetch has saved; its file holds html
// unless html is null.
TMVQItem *
savedPage(TMVTask *task, const std::string &url, const char *html, int level = 0, uint8_t mark = 1, bool frame = false)
{
    TMVQItem *it = itemOf(task, url);
    if (!it) {
        // Reached only when the list does not hold the URL yet. A link that an earlier parse added
        // is found by itemOf and turned into a saved page instead, which is how the thread test
        // lets p.htm arrive.
        it = new TMVQItem;
        it->Task = task;
        it->URL() = url;
        it->SetFileType("HTML");
        AddItem(task, it);
    }
    // The fields are loaded before they are changed, and UpdateItem runs after the last change, so
    // that the item's record in the list carries the new level, mark, frame flag and state. A test
    // that saves the list straight afterwards depends on that.
    LoadFields(it);
    it->Level = level;
    it->SetMark(mark);
    it->SetFrame(frame ? "Y" : "");
    SetState(it, QItemState::Saved);
    // The counter is raised by hand to stand for the fetch. missingAndEmptyFiles expects exactly 1
    // after this call, and 0 once the parser has put the page back.
    ++task->PagesSaved;
    UpdateItem(it, true);
    if (html)
        writeFile(localFile(task, url), html);
    return it;
}

// Parses the page on this thread, as the parse thread does, and gives the page file afterwards.
std::string parse(TMVTask *task, TMVQItem *page, std::vector<TPassResult> *passes = nullptr)
{
    // The parser object is never started as a thread: ParsePage is called directly and has
    // finished when it returns, so state, list and file can be checked at once without waiting.
    TThreadParse parser;
    parser.Task = task;
    parser.CurrentItem = page;
    parser.ParsePage();
    if (passes)
        *passes = parser.LastPassResults;
    // The fields are loaded only to read the URL and are released again, so a test that wants the
    // title or another field afterwards must call LoadFields itself. The file read back is the one
    // computed from the URL, not the one named in the item's LocalFile.
    LoadFields(page);
    const std::string url = page->URL();
    ReleaseFields(page);
    return readFile(localFile(task, url));
}

// Logs the text that was looked for, because a failing QVERIFY around this call would not show the
// value of part when it comes from an expression.
bool has(const std::string &text, const std::string &part)
{
    if (text.find(part) != std::string::npos)
        return true;
    qWarning("missing: %s", part.c_str());
    return false;
}

QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

std::vector<std::string> strings(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// One page with a case on nearly every line: a title broken over two lines, an anchor alone, a
// value with a blank, LOWSRC beside SRC, another host, a mail address, a folder, a frame, an AREA
// and a link to the page itself. The lines end in a bare LF, so the expected CRLF endings also
// show that the parser converts them.
const char *EdgePage = "<html><head><title>Start\n Page</title></head>\n"
                       "<body bgcolor=white>\n"
                       "<a href=\"#top\">Top</a>\n"
                       "<a href=\"page two.htm\">Two</a>\n"
                       "<img lowsrc=\"low.gif\" src=\"high.gif\">\n"
                       "<a href=\"http://other.example/x.htm\">Other</a>\n"
                       "<a href=\"mailto:me@h\">Mail</a>\n"
                       "<a href=\"http://h/a/sub/\">Sub</a>\n"
                       "<frame src=\"f.htm\">\n"
                       "<area href=\"http://h/a/map.htm\">\n"
                       "<a href=\"http://h/a/index.htm#part\">Self</a>\n"
                       "</body></html>\n";

} // namespace

// The parse thread: one saved page at a time, its links found, accepted, added and rewritten.
class TestThreadParse : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui;

private slots:
    void initTestCase()
    {
        // The user interface is registered before any parser runs, since the status texts are
        // checked through it.
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        // The extension groups are stored explicitly because the parser takes an item's file type
        // from them: low.gif becomes an item of type Images only through this setting.
        // fileTypeGroupsOfLinks changes the Images value and must put this one back for the tests
        // after it.
        const std::string key = std::string(mv::HKCU) + "\\" + FileTypesKey;
        QVERIFY(mv::RegistryStore::instance()
                    .setValue(key, "HTML", mv::RegValue::ofString(".htm;.html;.shtm;.shtml;.asp;"))
                    .ok());
        QVERIFY(mv::RegistryStore::instance().setValue(key, "Images", mv::RegValue::ofString(".gif;.jpg;.jpeg;")).ok());
        // These two switches are the common ground of the tests. Without NoAds, a page with a body
        // would gain a banner and the exact text comparisons would fail. A test that changes
        // either one sets it back to true.
        App().FastMode = true;
        App().NoAds = true;
    }

    // m_ui is a member of this test object, so its pointer is taken back before the object goes.
    void cleanupTestCase() { SetUI(nullptr); }

    // A run killed after a page was written back but before the URL list learnt it: the next
    // run finds the page "Saved" again. It is parsed from its original body, so the page comes
    // out as the first parse wrote it (one banner, no links resolved from rewritten ones).
    // The kill may also come half-way through the rewrite (the file holds part of it); a page
    // fetched again since (a new file) is parsed as it now is. A fresh file that a rewrite left
    // beside the page goes.
    void pageRewrittenBeforeAKillIsNotChangedTwice_data()
    {
        // An empty afterKill means the page file stays just as the first parse left it.
        // listSavedBetween decides how the first resumed run ends: with a saved list that knows
        // the page as parsed, or with one more kill.
        QTest::addColumn<bool>("listSavedBetween");
        QTest::addColumn<QString>("afterKill");
        QTest::newRow("list not saved since") << false << QString();
        QTest::newRow("list saved, then killed again") << true << QString();
        QTest::newRow("killed half-way through the rewrite") << false << QStringLiteral("half");
        QTest::newRow("page fetched again since") << false << QStringLiteral("fetched");
        QTest::newRow("file longer than the rewrite") << false << QStringLiteral("longer");
    }
    void pageRewrittenBeforeAKillIsNotChangedTwice()
    {
        QFETCH(bool, listSavedBetween);
        QFETCH(QString, afterKill);
        // Banners are switched on here because a second insertion is the plainest sign of a page
        // parsed from its own rewrite. The folder link serves the same purpose: sub/ is rewritten
        // to sub/index.htm, which would resolve to a different URL the second time.
        App().NoAds = false;
        const char *html = "<html><body><a href=\"http://h/a/sub/\">folder</a> <a href=\"b.htm\">b</a>"
                           "<img src=\"../img/x.gif\"></body></html>";
        auto killed = makeTask("killed");
        TMVQItem *page = savedPage(killed.get(), Start, html);
        QVERIFY(SaveUrlList(killed.get()).ok()); // the last save before the kill: the page is Saved
        // The text and the URL list of the undisturbed parse are the measure for the resumed runs
        // below. Nothing is saved after this point, so the list on disk still calls the page Saved
        // and knows none of its links.
        const std::string once = parse(killed.get(), page);
        const std::vector<std::string> found = urls(killed.get());
        QCOMPARE(int(page->State()), int(QItemState::Parsed));
        killed->UrlList.Clear(); // killed: what was not saved is gone
        const std::string file = localFile(killed.get(), Start);
        std::string expected = once;
        if (afterKill == QLatin1String("half")) {
            // The same file, holding the first half of the rewrite.
            const std::string half = once.substr(0, once.size() / 2);
            // Mode r+ writes over the existing file and keeps its inode, where writeFile would put
            // a new file in its place and turn this into the case of a page fetched again. As r+
            // does not shorten a file, the truncate below is needed: of a rewrite of 1000 bytes,
            // only the first 500 remain.
            FILE *f = std::fopen(file.c_str(), "r+");
            QVERIFY(f);
            QCOMPARE(std::fwrite(half.data(), 1, half.size(), f), half.size());
            std::fclose(f);
            QVERIFY(::truncate(file.c_str(), off_t(half.size())) == 0);
        } else if (afterKill == QLatin1String("longer")) {
            // The same file, holding more than the new rewrite will: its tail must go.
            const std::string longer = once + std::string(4096, 'x');
            // No truncate is needed here, because the text written is 4096 bytes longer than what
            // the file held. The comparison with expected further down fails if any of the added x
            // characters survive the resumed parse.
            FILE *f = std::fopen(file.c_str(), "r+");
            QVERIFY(f);
            QCOMPARE(std::fwrite(longer.data(), 1, longer.size(), f), longer.size());
            std::fclose(f);
        } else if (afterKill == QLatin1String("fetched")) {
            // A new file in its place, as every fetch writes: the kept body is of the old one.
            const char *fresh = "<html><body><a href=\"c.htm\">c</a></body></html>";
            writeFile(file, fresh);
            // The expected text comes from a second task that never parsed the old page. The two
            // tasks have different destinations, but the links written are relative, so the texts
            // can be compared. The check that it differs from the first result keeps this row from
            // passing on the kept body.
            auto clean = makeTask("fresh");
            TMVQItem *other = savedPage(clean.get(), Start, fresh);
            expected = parse(clean.get(), other);
            QVERIFY(expected != once);
        }
        // A rewrite through a fresh file beside the page, cut off by the kill, left that file.
        const std::string fresh = file + ".~mvparse";
        writeFile(fresh, "<html><bo");

        // Two rounds, each a new run on the same list file. The task is filled in by hand instead
        // of through makeTask, which would call StartFresh where a resume has to call OpenUrlList.
        // FileName, Destination and Profile must equal those of the killed task, or the list and
        // the page file would not be found again.
        for (int run = 0; run < 2; ++run) {
            TMVTask resumed;
            resumed.Name = "killed";
            resumed.FileName = killed->FileName;
            resumed.URL = Start;
            resumed.IntranetMode = true;
            resumed.Destination = killed->Destination;
            resumed.Profile = killed->Profile;
            OpenUrlList(&resumed);
            // The list read from disk still holds the page as Saved, so it is offered for parsing
            // although its file has already been rewritten.
            TMVQItem *again = NextPageToParse(&resumed);
            QVERIFY(again != nullptr);
            const std::string twice = parse(&resumed, again);
            QCOMPARE(twice, expected);
            QVERIFY(!mv::fileExists(fresh));
            // The URL comparison below would not hold for this row: found was taken from the old
            // body with its b.htm, while the new body links to c.htm.
            if (afterKill == QLatin1String("fetched"))
                break;
            QCOMPARE(urls(&resumed), found);
            // The second round: killed once more, with or without a save of the list after the
            // page was parsed (a saved "Parsed" page is not parsed again at all).
            if (listSavedBetween) {
                QVERIFY(SaveUrlList(&resumed).ok());
                resumed.UrlList.Clear();
                OpenUrlList(&resumed);
                QVERIFY(NextPageToParse(&resumed) == nullptr);
                break;
            }
            // Dropping the list without saving it plays the second kill. The next round reads the
            // same old list and must once more arrive at the same text.
            resumed.UrlList.Clear();
        }
        // Counting in the first parse is enough: apart from the row with the newly fetched page,
        // the resumed texts were compared with this one, so one banner here means one banner
        // there.
        size_t banners = 0;
        for (size_t at = once.find("<!-- Halvermont Movrel Ad Banner Insert -->"); at != std::string::npos;
             at = once.find("<!-- Halvermont Movrel Ad Banner Insert -->", at + 1))
            ++banners;
        QCOMPARE(banners, size_t(1));
        App().NoAds = true;
    }

    // An earlier version kept a page's original in a folder beside the URL list, one file per
    // page: a resume parses that body while the page file is still the one it was kept for.
    void originalKeptByAnEarlierVersion()
    {
        auto task = makeTask("legacy");
        const char *rewritten = "<html><body><a href=\"b.htm\">rewritten</a></body></html>";
        TMVQItem *page = savedPage(task.get(), Start, rewritten);
        const std::string file = localFile(task.get(), Start);
        // The folder has to exist before the file name is asked for, because PageOriginalFile
        // gives an empty name once the folder is gone, as the end of this test checks.
        QVERIFY(mv::forceDirectories(task->PageOriginalsFolder()));
        const std::string kept = task->PageOriginalFile(file);
        QVERIFY(!kept.empty());
        struct stat st {
        };
        QVERIFY(::stat(file.c_str(), &st) == 0);
        // The identity is inode, size and modification time of the page file, so it can be taken
        // only after savedPage has written that file. The nanoseconds are not padded: inode 42, 58
        // bytes, changed at 100 seconds and 5 nanoseconds gives 42 58 100.5.
        const std::string identity = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " "
                                     + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        // Format of a kept original: the page file's path, a tab, the identity, a line feed, then
        // the body. The kept body links to c.htm and the page file to b.htm, so the list shows
        // which of the two was parsed.
        writeFile(kept, file + "\t" + identity + "\n<html><body><a href=\"c.htm\">original</a></body></html>");
        const std::string parsed = parse(task.get(), page);
        QVERIFY(has(parsed, "original"));
        QVERIFY(parsed.find("rewritten") == std::string::npos);
        QVERIFY(itemOf(task.get(), "http://h/a/c.htm") != nullptr);
        QVERIFY(itemOf(task.get(), "http://h/a/b.htm") == nullptr);

        // Once the folder is gone it is not looked for again.
        task->RemovePageOriginals();
        QVERIFY(!mv::directoryExists(task->PageOriginalsFolder()));
        QVERIFY(task->PageOriginalFile(file).empty());
        QCOMPARE(task->LegacyOriginals, std::optional<bool>(false));
    }

    // A CR, an LF or a CRLF pair counts as one break and comes out as CRLF, and a last line
    // without a break gets one. In a CR CR LF b the first CR is a break of its own and CR LF the
    // second, which leaves an empty line between a and b. Empty text stays empty. This is why
    // parsed pages in other tests end in CRLF though their source does not.
    void crlfLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("lf") << QByteArray("a\nb") << QByteArray("a\r\nb\r\n");
        QTest::newRow("crlf kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("cr") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
        QTest::newRow("cr then crlf") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("one break") << QByteArray("\n") << QByteArray("\r\n");
    }

    void crlfLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(mv::crlfLines(text.toStdString())), expected);
    }

    // The title is what lies between the opening tag and the first closing tag of the whole page,
    // in any letter case, with blanks and breaks drawn together and the ends trimmed. A closing
    // tag that comes first gives an empty title even if a title opens after it, and so does an
    // opening tag with an attribute.
    void pageTitle_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "<html><TITLE>Home</TITLE>"
                               << "Home";
        QTest::newRow("case and breaks") << "<title>  Two\r\n Lines </Title>"
                                         << "Two Lines";
        QTest::newRow("separator") << QString::fromUtf8("<title>A\xC2\xB6 B</title>") << "A B";
        QTest::newRow("no end") << "<title>Open"
                                << "";
        QTest::newRow("end first") << "</title><title>X"
                                   << "";
        QTest::newRow("attribute") << "<title lang=en>X</title>"
                                   << "";
        QTest::newRow("first end anywhere") << "<title>A</title><title>B</title>"
                                            << "A";
    }

    void pageTitle()
    {
        QFETCH(QString, page);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(mv::pageTitle(page.toStdString())), title);
    }

    // The edge cases of one page: anchors, cut values, LOWSRC, refused links, frames, AREA twice.
    void edgeCasesOfOnePage()
    {
        auto task = makeTask("edge");
        TMVQItem *page = savedPage(task.get(), Start, EdgePage);
        std::vector<TPassResult> passes;
        const std::string text = parse(task.get(), page, &passes);

        // A link that is only an anchor stays as written and adds nothing to the list.
        QVERIFY(has(text, "<a href=\"#top\">Top</a>\r\n"));
        QVERIFY(has(text, "<a href=\"page/index.htm two.htm\">Two</a>\r\n"));
        // Of this element only the LOWSRC picture becomes an item; high.gif does not appear in the
        // list below.
        QVERIFY(has(text, "<img lowsrc=\"low.gif\" src=\"high.gif\">"));
        QVERIFY(has(text, "<a href=\"http://other.example/x.htm\">"));
        QVERIFY(has(text, "<a href=\"mailto:me@h\">"));
        QVERIFY(has(text, "<a href=\"sub/index.htm\">"));
        QVERIFY(has(text, "<frame src=\"f.htm\">"));
        QVERIFY(has(text, "<area href=\"map.htm\">"));
        // The anchor is taken off to find the URL, which is the page itself and so already in the
        // list, and is put back behind the local name.
        QVERIFY(has(text, "<a href=\"index.htm#part\">Self</a>"));

        // The order is that of the passes over the page, not that of the text: the frame comes
        // first although it stands late on the page, then the page links, then the picture.
        const std::vector<std::string> expected = {Start,
                                                   "http://h/a/f.htm",
                                                   "http://h/a/page/",
                                                   "http://h/a/sub/",
                                                   "http://h/a/map.htm",
                                                   "http://h/a/low.gif"};
        QCOMPARE(urls(task.get()), expected);

        QCOMPARE(int(page->State()), int(QItemState::Parsed));
        LoadFields(page);
        QCOMPARE(page->Title(), std::string("Start Page"));
        QCOMPARE(task->StartPageTitle, std::string("Start Page"));

        TMVQItem *frame = itemOf(task.get(), "http://h/a/f.htm");
        LoadFields(frame);
        QCOMPARE(frame->Frame(), std::string("Y"));
        // The page is at level 0, so what it links to is at level 1. The referrer is the page's
        // URL, and a new item has state None until it is fetched.
        QCOMPARE(frame->Level, 1);
        QCOMPARE(frame->Referrer(), Start);
        QCOMPARE(int(frame->State()), int(QItemState::None));
        TMVQItem *two = itemOf(task.get(), "http://h/a/page/");
        LoadFields(two);
        // A linked page gets the text of the link as its title until then.
        QCOMPARE(two->Title(), std::string("Two"));
        QCOMPARE(two->Frame(), std::string());
        TMVQItem *image = itemOf(task.get(), "http://h/a/low.gif");
        LoadFields(image);
        QCOMPARE(image->FileType(), std::string("Images"));
        QCOMPARE(image->Level, 1);
        QCOMPARE(int(image->Mark()), 1);

        // Links counts every accepted link, New Links only those the list did not hold.
        QCOMPARE(passes.size(), size_t(9));
        QCOMPARE(passes[0].Tag, std::string("FRAME"));
        QCOMPARE(passes[0].Links, int64_t(1));
        QCOMPARE(passes[1].Links, int64_t(4)); // page, sub, map (the AREA), the page itself
        QCOMPARE(passes[1].NewLinks, int64_t(3));
        // map.htm was already added during pass 1, so the AREA pass still counts it as a link but
        // not as a new one.
        QCOMPARE(passes[7].Tag, std::string("AREA"));
        QCOMPARE(passes[7].Links, int64_t(1));
        QCOMPARE(passes[7].NewLinks, int64_t(0));
        // Five pages, which are the start page, f.htm, page/, sub/ and map.htm, and one resource,
        // low.gif; together they are the six URLs of the list.
        QCOMPARE(task->TotalPages, int64_t(5));
        QCOMPARE(task->TotalResources, int64_t(1));
        QVERIFY(task->ZipList.empty()); // intranet mode
        // The start page is parsed and the new items are not saved yet, so no page is ready for
        // the parser.
        QVERIFY(!NextPageToParse(task.get()));
    }

    // The BASE element goes; links resolve against its folder and are written relative to the page.
    void baseElement_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("xLink");
        QTest::addColumn<QString>("i");
        QTest::addColumn<QString>("iLink");
        QTest::newRow("folder") << "http://h/b/"
                                << "http://h/b/x.htm"
                                << "../b/x.htm"
                                << "http://h/i.gif"
                                << "../i.gif";
        QTest::newRow("document") << "http://h/b/index.html"
                                  << "http://h/b/x.htm"
                                  << "../b/x.htm"
                                  << "http://h/i.gif"
                                  << "../i.gif";
        QTest::newRow("root relative") << "/b/"
                                       << "http://h/b/x.htm"
                                       << "../b/x.htm"
                                       << "http://h/i.gif"
                                       << "../i.gif";
        QTest::newRow("deeper") << "http://h/b/c/"
                                << "http://h/b/c/x.htm"
                                << "../b/c/x.htm"
                                << "http://h/b/i.gif"
                                << "../b/i.gif";
    }

    void baseElement()
    {
        QFETCH(QString, base);
        QFETCH(QString, x);
        QFETCH(QString, xLink);
        QFETCH(QString, i);
        QFETCH(QString, iLink);
        auto task = makeTask("base");
        const std::string html = "<html><head><base href=\"" + base.toStdString()
                                 + "\"></head><body><a href=\"x.htm\">X</a><img src=\"../i.gif\"></body></html>";
        TMVQItem *page = savedPage(task.get(), "http://h/a/p.htm", html.c_str(), 1);
        const std::string text = parse(task.get(), page);
        // The whole text is compared, so the row also fails if any part of the BASE element stays
        // between the head tags.
        QCOMPARE(text,
                 "<html><head></head><body><a href=\"" + xLink.toStdString() + "\">X</a><img src=\""
                     + iLink.toStdString() + "\"></body></html>\r\n");
        QVERIFY(itemOf(task.get(), x.toStdString()));
        QVERIFY(itemOf(task.get(), i.toStdString()));
        // Four items: the start URL, p.htm itself and the two links. A link resolved against the
        // page's own folder as well would show up as a fifth.
        QCOMPARE(task->UrlList.ItemCount(), size_t(4));
    }

    // Depth 0: frames and refresh targets of the start page are tested at its level, links not.
    void depthZero()
    {
        auto task = makeTask("depth");
        // With depth 0 and the page at level 0, an ordinary link would lead to level 1 and is
        // refused. The frame and the refresh target are tested at level 0 and pass, and the image
        // is accepted too.
        task->Profile.Depth = 0;
        TMVQItem *page = savedPage(task.get(),
                                   Start,
                                   "<frame src=\"f.htm\"><a href=\"http://h/a/p.htm\">P</a><img src=\"i.gif\">"
                                   "<meta http-equiv=\"refresh\" content=\"0; URL=next.htm\">");
        const std::string text = parse(task.get(), page);
        QVERIFY(has(text, "<a href=\"http://h/a/p.htm\">")); // refused: as written
        const std::vector<std::string> expected = {
            Start, "http://h/a/f.htm", "http://h/a/i.gif", "http://h/a/next.htm"};
        QCOMPARE(urls(task.get()), expected);
        // Being tested at the page's level does not change what is stored: the accepted items are
        // all entered at level 1.
        for (const char *url : {"http://h/a/f.htm", "http://h/a/next.htm", "http://h/a/i.gif"})
            QCOMPARE(itemOf(task.get(), url)->Level, 1);
    }

    // Mode 1 takes quoted strings from script code only, mode 2 also from the rest of the page.
    // The single-quoted strings are searched before the double-quoted ones, hence y.gif and x.gif
    // before w.gif. The TITLE value and the string with a blank in it are taken in neither mode.
    void aggressiveModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("off") << 0 << L({});
        QTest::newRow("scripts") << 1 << L({"http://h/a/img/x.gif", "http://h/a/img/w.gif"});
        QTest::newRow("anywhere") << 2 << L({"http://h/a/img/y.gif", "http://h/a/img/x.gif", "http://h/a/img/w.gif"});
    }

    void aggressiveModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, found);
        auto task = makeTask("aggressive");
        task->Profile.AggressiveParser = uint8_t(mode);
        TMVQItem *page = savedPage(task.get(),
                                   Start,
                                   "<html><body><p data-src='img/y.gif' title='img/t.gif'>x</p>\n"
                                   "<script>var a = 'img/x.gif'; var b = 'has blank/z.gif'; var c = \"img/w.gif\";"
                                   "</script>\n</body></html>\n");
        (void)parse(task.get(), page);
        std::vector<std::string> expected = {Start};
        for (const std::string &u : strings(found))
            expected.push_back(u);
        QCOMPARE(urls(task.get()), expected);
    }

    // Strings in code only: a handler is code without a script element; a page without either
    // gives its quoted strings nothing (its passes count no link).
    void aggressiveScriptsModeWithoutScripts()
    {
        // The two strings tell the places apart: o.gif stands in an event handler and is taken,
        // y.gif stands in a plain attribute and is not.
        auto task = makeTask("handlers");
        task->Profile.AggressiveParser = 1;
        TMVQItem *page = savedPage(task.get(), Start,
                                   "<p data-src='img/y.gif'><a href=\"p.htm\" onmouseover=\"i.src='img/o.gif'\">x</a>");
        std::vector<TPassResult> passes;
        (void)parse(task.get(), page, &passes);
        QVERIFY(itemOf(task.get(), "http://h/a/img/o.gif"));
        QVERIFY(!itemOf(task.get(), "http://h/a/img/y.gif"));

        auto plain = makeTask("plain");
        plain->Profile.AggressiveParser = 1;
        TMVQItem *other = savedPage(plain.get(), Start, "<p data-src='img/y.gif' title=\"img/t.gif\">'img/x.gif'</p>");
        passes.clear();
        QCOMPARE(parse(plain.get(), other, &passes), std::string("<p data-src='img/y.gif' title=\"img/t.gif\">'img/x.gif'</p>\r\n"));
        QCOMPARE(urls(plain.get()), std::vector<std::string>{Start});
        // The two passes for quoted strings are the last ones, single quotes before double quotes.
        // They are listed even on a page without code, where they find no link.
        QVERIFY(passes.size() >= 2);
        QCOMPARE(passes[passes.size() - 2].Tag, std::string("'"));
        QCOMPARE(passes.back().Tag, std::string("\""));
        QCOMPARE(passes.back().Links, int64_t(0));
    }

    // The parser looks each extension's group up once per page: every link's item still gets the
    // group its own URL has (letter case, queries, anchors, folders, a style sheet in a Modern
    // Web task), and a group changed in the store holds from the next page on.
    void fileTypeGroupsOfLinks_data()
    {
        QTest::addColumn<bool>("modern");
        QTest::newRow("classic") << false;
        QTest::newRow("modern web") << true;
    }

    void fileTypeGroupsOfLinks()
    {
        QFETCH(bool, modern);
        const std::string key = std::string(mv::HKCU) + "\\" + FileTypesKey;
        // The group is stored anew through the same key that initTestCase used, so the parser
        // meets a changed setting between two pages.
        auto setImages = [&](const char *extensions) {
            QVERIFY(mv::RegistryStore::instance().setValue(key, "Images", mv::RegValue::ofString(extensions)).ok());
        };
        auto task = makeTask(modern ? "groups-modern" : "groups");
        task->Profile.ModernWeb = modern;
        const char *links = "<a href=\"x.GIF\">1</a><a href=\"y.gif\">2</a><a href=\"p.cgi?t=gif\">3</a>"
                            "<a href=\"q.cgi?t=1\">4</a><a href=\"s.css\">5</a><a href=\"t.CSS?v=1\">6</a>"
                            "<a href=\"sub/\">7</a><a href=\"z.gif#part\">8</a><a href=\"../up.Jpg\">9</a>"
                            "<a href=\"c.css\">10</a><a href=\"f.zip\">11</a><img src=\"i.gif?x\">";
        TMVQItem *first = savedPage(task.get(), Start, links);
        TMVQItem *second = savedPage(task.get(), "http://h/a/two.htm", "<img src=\"two.gif\"><img src=\"z2.jpg\">");
        // One parser object handles both pages on purpose of the check: a group remembered beyond
        // its page would still make two.gif an image after the setting has changed.
        TThreadParse parser;
        parser.Task = task.get();
        parser.CurrentItem = first;
        parser.ParsePage();
        setImages(".jpg;"); // GIF files are no images from now on
        parser.CurrentItem = second;
        parser.ParsePage();
        // The usual setting is restored before the comparison, because the items of the first page
        // were grouped under it.
        setImages(".gif;.jpg;.jpeg;");
        // Twelve links on the first page and the two pages themselves make 14. Without this bound
        // the loop could pass over a nearly empty list and prove nothing.
        QVERIFY(urls(task.get()).size() >= 14);
        for (const std::string &url : urls(task.get())) {
            TMVQItem *item = itemOf(task.get(), url);
            if (item == first || item == second)
                continue;
            LoadFields(item);
            const std::string group = item->FileType();
            ReleaseFields(item);
            const bool onSecondPage = url == "http://h/a/two.gif" || url == "http://h/a/z2.jpg";
            // The expected group is worked out from the store as it is at that moment, so for
            // links of the second page the store has to hold the shorter list again, and only for
            // this one lookup.
            if (onSecondPage)
                setImages(".jpg;");
            const std::string expected = modern ? mv::modernFileTypeGroup(url) : FileTypeGroupOfURL(url);
            if (onSecondPage)
                setImages(".gif;.jpg;.jpeg;");
            QVERIFY2(group == expected, (url + ": " + group + " for " + expected).c_str());
        }
        // Fixed values beside the computed ones: two.gif has no group because .gif was not listed
        // when its page was parsed, and a style sheet has a group only in a Modern Web task.
        LoadFields(itemOf(task.get(), "http://h/a/two.gif"));
        QCOMPARE(itemOf(task.get(), "http://h/a/two.gif")->FileType(), std::string());
        LoadFields(itemOf(task.get(), "http://h/a/s.css"));
        QCOMPARE(itemOf(task.get(), "http://h/a/s.css")->FileType(), std::string(modern ? "Style Sheets" : ""));
    }

    // A link the parser has rewritten is not resolved again as if it were the page's own.
    void rewrittenLinksKeepTheirURL()
    {
        auto task = makeTask("rewritten");
        // Mode 2 searches quoted strings anywhere, so its passes run over links that earlier
        // passes have already rewritten.
        task->Profile.AggressiveParser = 2;
        TMVQItem *page =
            savedPage(task.get(), Start, "<a href=\"http://h/a/d/\">D</a><img src=\"http://cdn.example/x.gif\">");
        std::vector<TPassResult> passes;
        const std::string text = parse(task.get(), page, &passes);
        QCOMPARE(text, std::string("<a href=\"d/index.htm\">D</a><img src=\"../../cdn.example/x.gif\">\r\n"));
        const std::vector<std::string> expected = {Start, "http://h/a/d/", "http://cdn.example/x.gif"};
        QCOMPARE(urls(task.get()), expected);
        // Nine passes as in the edge test, plus one for each kind of quote. The last one, at index
        // 10, meets both rewritten links in their double quotes and counts them as links, but
        // neither as new.
        QCOMPARE(passes.size(), size_t(11));
        QCOMPARE(passes[10].Links, int64_t(2));
        QCOMPARE(passes[10].NewLinks, int64_t(0));
    }

    void marksAndApplets()
    {
        auto task = makeTask("marks");
        TMVQItem *page = savedPage(task.get(),
                                   Start,
                                   "<a href=\"p.htm\">P</a><img src=\"i.gif\">"
                                   "<applet code=\"Game.class\" codebase=\"classes/\" width=1></applet>"
                                   "<applet codebase=\"http://h/a/lib/\" code=\"http://h/a/lib/App.class\"></applet>",
                                   0,
                                   mv::mark::Map);
        const std::string text = parse(task.get(), page);
        // The page's mark passes on to the page it links to, but not to the image.
        QCOMPARE(int(itemOf(task.get(), "http://h/a/p.htm")->Mark()), int(mv::mark::Map));
        QCOMPARE(int(itemOf(task.get(), "http://h/a/i.gif")->Mark()), int(mv::mark::None));
        QVERIFY(itemOf(task.get(), "http://h/a/classes/Game.class"));
        QVERIFY(itemOf(task.get(), "http://h/a/lib/App.class"));
        QVERIFY(has(text, "<applet code=\"Game.class\" codebase=\"classes/\""));
        QVERIFY(has(text, "code=\"App.class\""));
    }

    // Text of the page is stored as clean UTF-8, whatever the page's code page.
    void outsideTextIsCleaned()
    {
        // The byte E9 is an accented e in the Western code pages and is not valid UTF-8 on its
        // own. Titles are converted to the two bytes C3 A9, but the URL keeps the original byte as
        // %E9, since the server knows the file by that byte. The line break in the link text
        // becomes one blank.
        auto task = makeTask("clean");
        TMVQItem *page =
            savedPage(task.get(), Start, "<title>Caf\xE9 Menu</title><a href=\"caf\xE9.htm\">Caf\xE9\r\n au lait</a>");
        const std::string text = parse(task.get(), page);
        LoadFields(page);
        QCOMPARE(page->Title(), std::string("Caf\xC3\xA9 Menu"));
        TMVQItem *link = itemOf(task.get(), "http://h/a/caf%E9.htm");
        QVERIFY(link);
        LoadFields(link);
        QCOMPARE(link->Title(), std::string("Caf\xC3\xA9 au lait"));
        // Checks the saved list as a whole: one stray byte from a title or a URL would make the
        // file invalid UTF-8.
        QVERIFY(SaveUrlList(task.get()).ok());
        QVERIFY(mv::isValidUtf8(readFile(task->DwnFile())));
        // The page holds the local link of the escaped URL (whose file name keeps the "%").
        QVERIFY(has(text, "href=\"" + LocalLink("http://h/a/caf%E9.htm", "http://h/a/") + "\">"));
    }

    // A page whose file has gone waits to be fetched again; an empty one is parsed.
    void missingAndEmptyFiles()
    {
        auto task = makeTask("missing");
        // No text is given, so the page is marked as saved while no file exists. The parser then
        // sets the state back to None and takes the page out of PagesSaved again.
        TMVQItem *page = savedPage(task.get(), Start, nullptr);
        QCOMPARE(task->PagesSaved, int64_t(1));
        (void)parse(task.get(), page);
        QCOMPARE(int(page->State()), int(QItemState::None));
        QCOMPARE(task->PagesSaved, int64_t(0));

        // Outside intranet mode a parsed page is queued in ZipList, and that holds for an empty
        // page too: its text stays empty, its state becomes Parsed and one entry is queued.
        const std::string blankStart = "http://blank/a/index.htm";
        auto empty = makeTask("empty", blankStart, false);
        TMVQItem *blank = savedPage(empty.get(), blankStart, "");
        QCOMPARE(parse(empty.get(), blank), std::string());
        QCOMPARE(int(blank->State()), int(QItemState::Parsed));
        QVERIFY(!NextPageToParse(empty.get()));
        QCOMPARE(empty->ZipList.size(), size_t(1));
    }

    // A page file that cannot be read or written makes the page an Error; the run goes on.
    void unreadableAndUnwritableFiles()
    {
        auto task = makeTask("unreadable");
        TMVQItem *page = savedPage(task.get(), Start, nullptr);
        // The parser reads the file named in the item's LocalFile, which is how the test leads it
        // to a file that opens but gives no data.
        page->LocalFile() = "/proc/self/mem"; // exists, and every read of it fails
        (void)parse(task.get(), page);
        QCOMPARE(int(page->State()), int(QItemState::Error));
        QCOMPARE(task->PageErrors, int64_t(1));
        LoadFields(page);
        QVERIFY(mv::startsWith(page->DownloadResult(), "Page not read: "));
        ReleaseFields(page);
        page->LocalFile().clear();

        const std::string lockedStart = "http://locked/a/index.htm";
        auto locked = makeTask("unwritable", lockedStart, false);
        const char *html = "<a href=\"p.htm\">P</a>";
        TMVQItem *saved = savedPage(locked.get(), lockedStart, html);
        const std::string file = localFile(locked.get(), lockedStart);
        // A page file that is a link (not written through) whose replacement cannot be made.
        const std::string target = file + ".target";
        // The page file becomes a symbolic link to its own former content. The parser replaces
        // such a file through a second one beside it instead of writing through the link.
        QVERIFY(::rename(file.c_str(), target.c_str()) == 0);
        QVERIFY(::symlink(target.c_str(), file.c_str()) == 0);
        // A folder takes the name of that second file, so it cannot be created, and the x inside
        // keeps the folder from being removed as an empty one.
        QVERIFY(mv::forceDirectories(file + ".~mvparse/x"));
        (void)parse(locked.get(), saved);
        QCOMPARE(int(saved->State()), int(QItemState::Error));
        QCOMPARE(locked->PageErrors, int64_t(1));
        // Reading follows the link to the target, which must hold the source text byte for byte,
        // without even the CRLF that a rewrite would add. The failed page is not queued either.
        QCOMPARE(readFile(file), std::string(html));
        QVERIFY(locked->ZipList.empty());
        LoadFields(saved);
        QVERIFY(mv::startsWith(saved->DownloadResult(), "Page not saved: "));
        // A later reset takes the page back out of both counters.
        SetState(saved, QItemState::None);
        QCOMPARE(locked->PageErrors, int64_t(0));
        QCOMPARE(locked->PagesSaved, int64_t(0));
    }

    // A record line damaged in memory never throws out of a hand-off: the page is parsed with
    // the level its item holds, and its record is written anew.
    void damagedRecord()
    {
        auto task = makeTask("damaged");
        TMVQItem *page = savedPage(task.get(), Start, "<a href=\"p.htm\">P</a>");
        // Index is the line of the item's URL, and its record is the line after it.
        const size_t record = size_t(page->Index) + 1;
        std::string line = task->UrlList.Line(record);
        const std::string P(RecordSeparator);
        // Field 0 stands before the first separator, so four steps past a separator lead to the
        // start of field 4, the level. The check that a 0 stands there makes sure the damage hits
        // the right field.
        size_t level = 0; // behind the fourth separator: field 4
        for (int n = 0; n < 4; ++n)
            level = line.find(P, level) + P.size();
        QCOMPARE(line.substr(level, 1), std::string("0"));
        line.replace(level, 1, "x");
        task->UrlList.SetLine(record, line);
        // The x cannot be read as a number, so loading leaves the level the item already had,
        // which is 0. Parsing then writes the record again and field 4 is back to 0.
        LoadFields(page);
        QCOMPARE(page->Level, 0);
        (void)parse(task.get(), page);
        QCOMPARE(int(page->State()), int(QItemState::Parsed));
        QVERIFY(!NextPageToParse(task.get()));
        QCOMPARE(RecordField(task->UrlList.Line(record), 4), std::string("0"));
    }

    // Outside intranet mode the page file lies under the temp folder and not under the task's
    // destination. After parsing, the queue entry holds the item itself and that file's path, and
    // the item's LocalFile names the same file.
    void movrelModeQueuesThePage()
    {
        const std::string start = "http://m/a/index.htm";
        auto task = makeTask("movrel", start, false);
        TMVQItem *page = savedPage(task.get(), start, "<a href=\"p.htm\">P</a>");
        (void)parse(task.get(), page);
        QCOMPARE(task->ZipList.size(), size_t(1));
        QCOMPARE(task->ZipList.front().item, page);
        QCOMPARE(task->ZipList.front().file, localFile(task.get(), start));
        QVERIFY(mv::startsWith(task->ZipList.front().file, App().GetTempFolder()));
        QCOMPARE(page->LocalFile(), localFile(task.get(), start));
        QVERIFY(itemOf(task.get(), "http://m/a/p.htm"));
    }

    // The first two columns are the conditions, the third tells whether a banner is expected: only
    // for a page that is no frame while ads are allowed.
    void adBanner_data()
    {
        QTest::addColumn<bool>("noAds");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<bool>("banner");
        QTest::newRow("inserted") << false << false << true;
        QTest::newRow("frame page") << false << true << false;
        QTest::newRow("no ads") << true << false << false;
    }

    void adBanner()
    {
        QFETCH(bool, noAds);
        QFETCH(bool, frame);
        QFETCH(bool, banner);
        // The address contains an ampersand and quotes because it ends up inside an attribute:
        // a=1&b="2" must come out as a=1&amp;b=&quot;2&quot; or the quote would end the attribute
        // early. The setting stays stored until adBannerSetting deletes it.
        WriteSetting(SettingsKey, "Ad Banner URL", std::string("http://ads.test/b.htm?a=1&b=\"2\""));
        App().NoAds = noAds;
        auto task = makeTask("banner");
        const char *html = "<html><body bgcolor=white><p>x</p></body></html>";
        TMVQItem *page = savedPage(task.get(), Start, html, 0, 1, frame);
        const std::string text = parse(task.get(), page);
        App().NoAds = true;
        // Without a banner the page comes back as it was, apart from the CRLF added to its last
        // line.
        if (!banner) {
            QCOMPARE(text, std::string(html) + "\r\n");
            return;
        }
        // The banner goes in two places: a table right behind the BODY tag, whatever attributes
        // that tag has, and a layer right before the closing tag.
        QVERIFY(has(text, "<body bgcolor=white>\r\n<!-- Halvermont Movrel Ad Banner Insert -->\r\n<table"));
        QVERIFY(has(text, "<!-- End of Halvermont Movrel Ad Banner Insert-->\r\n<p>x</p>\r\n<layer "));
        QVERIFY(has(text, "</layer>\r\n</body></html>"));
        QVERIFY(has(text, "src=\"http://ads.test/b.htm?a=1&amp;b=&quot;2&quot;\""));
        QVERIFY(has(text, "id=\"ad1\""));
        QVERIFY(has(text, "id=\"a1\""));
    }

    // Runs after adBanner and deletes the address stored there, so that the default applies. A
    // page without a BODY tag has no place for the banner and its text stays untouched.
    void adBannerSetting()
    {
        (void)DeleteSetting(SettingsKey, "Ad Banner URL");
        QCOMPARE(mv::adBannerURL(), std::string(DefaultAdBannerURL));
        std::string noBody = "<p>no body</p>";
        InsertAdBanner(noBody, DefaultAdBannerURL);
        QCOMPARE(noBody, std::string("<p>no body</p>"));
    }

    void progressTexts()
    {
        TThreadParse parser;
        parser.LinkCount = 3;
        parser.NewLinkCount = 1;
        parser.ShowParseProgress();
        // The status text is waited for instead of compared at once, because it may reach the user
        // interface only after the call has returned.
        QTRY_COMPARE(m_ui.lastStatus, std::string("Parsing... Links: 3  New Links: 1"));
        parser.ClearParseProgress();
        QTRY_COMPARE(m_ui.lastStatus, std::string());
    }

    // The thread itself: saved pages are parsed as they come, paced or fast, until run control pauses it.
    void threadParsesSavedPages_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("paced") << false;
        QTest::newRow("fast") << true;
    }

    void threadParsesSavedPages()
    {
        QFETCH(bool, fast);
        // Set before the thread starts, and put back to true after the parser is gone.
        App().FastMode = fast;
        m_ui.statusLines.clear();
        auto task = makeTask(fast ? "fast" : "paced");
        TMVQItem *start = savedPage(task.get(), Start, "<a href=\"p.htm\">P</a>");
        {
            TThreadParse parser;
            // The thread starts suspended so that it cannot run before it has its task and Paused
            // is off; Resume comes only after both are set.
            parser.StartSuspended();
            parser.Task = task.get();
            parser.Paused = false;
            parser.Resume();
            QTRY_COMPARE_WITH_TIMEOUT(int(start->State()), int(QItemState::Parsed), 30000);
            TMVQItem *second = itemOf(task.get(), "http://h/a/p.htm");
            QVERIFY(second);
            QCOMPARE(int(second->State()), int(QItemState::None));
            // The link found on the first page now arrives as a saved page, through the item
            // already in the list. Wake then makes the waiting thread look for work again.
            savedPage(task.get(), "http://h/a/p.htm", "<img src=\"i.gif\">", 1);
            parser.Wake();
            QTRY_COMPARE_WITH_TIMEOUT(int(second->State()), int(QItemState::Parsed), 30000);
            QVERIFY(itemOf(task.get(), "http://h/a/i.gif"));
            // Setting Paused is only a request. The thread suspends itself when it notices, so the
            // test waits for that before it checks that no parse is under way.
            parser.Paused = true;
            QTRY_VERIFY_WITH_TIMEOUT(parser.Suspended(), 30000);
            QVERIFY(!parser.Parsing());
        }
        App().FastMode = true;
        QTRY_COMPARE(m_ui.lastStatus, std::string());
        // Only the paced run is checked for the line that names the page being loaded. It is
        // searched in the whole history, since later status texts have replaced it by now.
        if (!fast) {
            const std::string loading = "Loading Page: " + localFile(task.get(), Start);
            QVERIFY(std::find(m_ui.statusLines.begin(), m_ui.statusLines.end(), loading) != m_ui.statusLines.end());
        }
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header; without it the meta-object code would be missing at link time.
MOVREL_TEST_MAIN(TestThreadParse)
#include "tst_threadparse.moc"
