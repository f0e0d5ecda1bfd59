// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVRecentZips.h"
#include "archive/MVZip.h"
#include "archive/MVZipTexts.h"
#include "core/TMVApp.h"
#include "platform/MVUserInterface.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"

using namespace mv::test::zip;

namespace
{

// Collects the labels of the direct children alone, in the order the tree keeps them, so a
// comparison checks the order as well as the names.
std::vector<std::string> childTexts(const TZipNode *node)
{
    std::vector<std::string> texts;
    for (const auto &c : node->Children)
        texts.push_back(c->Text);
    return texts;
}

// A std::map is walked in ascending key order, so expected lists must be written sorted by
// character code: "" before "a/" before "a/b/", and "../up.htm" before "/abs/x.htm" because '.'
// sorts before '/'.
std::vector<std::string> keysOf(const std::map<std::string, TZipNode *> &m)
{
    std::vector<std::string> keys;
    for (const auto &[k, v] : m)
        keys.push_back(k);
    return keys;
}

} // namespace

// The zip page without its widgets: the tree it keeps of open archives, its messages, and the
// operations the menus and the task run call.
class TestZipPage : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};
    // Ends with a slash, like the paths made from it, so names are appended directly.
    std::string m_dir;
    // Goes up with each folder() call and is not reset between tests.
    // browsingAPageUnpacksTheArchiveOnce() also reads it to rebuild the path of the newest folder.
    int m_case = 0;

    // Each call makes another folder, case1/ first, so archives of the same name in different
    // tests don't meet. A test that puts several files side by side must keep the result instead
    // of calling again.
    std::string folder()
    {
        const std::string f = m_dir + "case" + std::to_string(++m_case) + "/";
        QDir().mkpath(q(f));
        return f;
    }
    // a/b/c.htm and a/d.gif, as in an archive of a small site.
    std::string
    siteArchive(const std::string &dir, const QByteArray &page = "<html>c</html>", const QByteArray &gif = "GIF89a")
    {
        const std::string path = dir + "site.zip";
        writeRawArchive(path, {{"a/b/c.htm", page}, {"a/d.gif", gif}});
        return path;
    }
    // Gives the text of each message since init() last cleared them, notices as well as questions.
    // Comparing the whole list therefore also proves that nothing else was shown.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> texts;
        for (const auto &m : m_ui.messages)
            texts.push_back(m.text);
        return texts;
    }

private slots:
    // The case folders and the Temp folder are siblings below the test home. That keeps a file
    // written to a case folder outside Temp, which downloadedFilesGetTheirPageTitles() relies on.
    void initTestCase()
    {
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        FirstRunSetup();
        m_dir = mv::test::home().path() + "page/";
        App().SetTempFolder(mv::test::home().path() + "temp/");
    }
    // The program holds the address of m_ui, so it is detached here before the member goes away
    // with the test object.
    void cleanupTestCase() { SetUI(nullptr); }
    // Qt Test calls this before each test function and each data row. Answers go back to "no"
    // because some tests switch them to "yes" halfway. The Temp folder is not emptied here.
    void init()
    {
        m_ui.messages.clear();
        m_ui.setAssumeYes(false);
    }

    void foldersAppearOnceAndEmptyOnesGo()
    {
        TMVZipPage page;
        TZipNode *root = page.OpenArchive(siteArchive(folder()));
        QVERIFY(root);
        TZipObj *obj = root->Data;
        // Folders are keyed by their path with a closing slash, and the root has the empty key.
        // "a/" is there once although both entries lie below it.
        QCOMPARE(keysOf(obj->Folders), (std::vector<std::string>{"", "a/", "a/b/"}));
        QCOMPARE(keysOf(obj->Entries), (std::vector<std::string>{"a/b/c.htm", "a/d.gif"}));
        QCOMPARE(childTexts(root), std::vector<std::string>{"a"});
        QCOMPARE(childTexts(obj->Folders["a/"]), (std::vector<std::string>{"b", "d.gif"}));
        // A folder node gives a pattern for its contents, the root gives the bare pattern, and a
        // file node gives its full entry name.
        QCOMPARE(page.EntryPath(obj->Folders["a/b/"]), std::string("a/b/*.*"));
        QCOMPARE(page.EntryPath(root), std::string("*.*"));
        QCOMPARE(page.EntryPath(obj->Entries["a/d.gif"]), std::string("a/d.gif"));
        // The list has a row for each of the two files and none for the folders "a/" and "a/b/".
        QCOMPARE(page.EntryList.size(), size_t(2));

        // c.htm was the only thing in "a/b/", so that folder node goes with it. "a/" stays because
        // d.gif is still there. obj is read again after the deletion, so the root and its data
        // must survive it.
        QCOMPARE(page.DeleteEntry("a/b/c.htm"), 0);
        QCOMPARE(keysOf(obj->Folders), (std::vector<std::string>{"", "a/"}));
        QCOMPARE(childTexts(obj->Folders["a/"]), std::vector<std::string>{"d.gif"});
        QCOMPARE(page.DeleteEntry("a/d.gif"), 0);
        // The root stays, however empty.
        QCOMPARE(page.Roots.size(), size_t(1));
        // With d.gif gone "a/" is empty too and is removed, which leaves the root under its empty
        // key and no entries in the file.
        QVERIFY(root->Children.empty());
        QCOMPARE(keysOf(obj->Folders), std::vector<std::string>{""});
        QCOMPARE(page.Zip.EntryCount(), int64_t(0));
        QCOMPARE(QFileInfo(q(obj->ArchiveFileName)).size(), qint64(22)); // an end record and nothing else
    }

    void oddEntryNamesMakeATree()
    {
        TMVZipPage page;
        const std::string path = folder() + "odd.zip";
        // An absolute path, a path that climbs upwards, a path with an empty part in the middle,
        // and a bare slash: names that don't split neatly into folders and a file.
        writeRawArchive(path, {{"/abs/x.htm", "x"}, {"../up.htm", "u"}, {"a//b.htm", "b"}, {"/", ""}});
        TZipNode *root = page.OpenArchive(path);
        QVERIFY(root);
        // "/" is a folder entry: a folder node, no entry.
        QCOMPARE(keysOf(root->Data->Entries), (std::vector<std::string>{"../up.htm", "/abs/x.htm", "a//b.htm"}));
        QVERIFY(root->Data->Folders.count("/abs/"));
        // Three rows for the three file entries; the bare slash gets none.
        QCOMPARE(page.EntryList.size(), size_t(3));
        // Pruning must also work for a folder whose path begins with a slash: x.htm was all it
        // held.
        QCOMPARE(page.DeleteEntry("/abs/x.htm"), 0);
        QVERIFY(!root->Data->Folders.count("/abs/"));
    }

    void openingTwiceListsNothingAgain()
    {
        TMVZipPage page;
        const std::string path = siteArchive(folder());
        int listed = 0;
        QVERIFY(page.OpenArchive(path));
        // The page has its own handler here and fills its list through it. The wrapper counts and
        // then passes the call on; without that the page would miss the entries.
        auto listing = page.Zip.OnListing;
        page.Zip.OnListing = [&](const TZipFileStats &s) {
            ++listed;
            listing(s);
        };
        TZipNode *first = page.Roots.front().get();
        // Moves the selection away from the root, so that the check of Selected below proves that
        // opening again brings it back.
        page.SelectNode(first->Data->Entries["a/d.gif"]);
        // Selecting a node may list entries as well, so counting starts afresh right before the
        // second opening.
        listed = 0;
        // The same pointer, not just an equal node: pointers a caller kept from the first opening
        // still belong to the tree.
        QCOMPARE(page.OpenArchive(path), first);
        QCOMPARE(page.Roots.size(), size_t(1));
        QCOMPARE(page.Selected, first);
        QCOMPARE(listed, 2); // the entry list of the root, not a second tree
        QCOMPARE(first->Children.size(), size_t(1));
        // The recent list has the archive once, newest first.
        const std::vector<std::string> recent = mv::recentZipFiles().Items();
        // QCOMPARE wants both sides of one type, and std::count returns a signed difference type,
        // hence the 1L.
        QCOMPARE(std::count(recent.begin(), recent.end(), path), 1L);
        QCOMPARE(recent.front(), path);
    }

    void deleteFromListAsksNothingFromTreeAsks()
    {
        TMVZipPage page;
        TZipNode *root = page.OpenArchive(siteArchive(folder()));
        // From the list: no question.
        size_t gif = 0;
        // Finds the row by its name, so the test doesn't depend on how the list is sorted.
        for (size_t r = 0; r < page.EntryList.size(); ++r)
            if (page.EntryList[r].Name == "d.gif")
                gif = r;
        // With the focus on the list, the numbers are row indexes into EntryList, and the selected
        // tree node plays no part.
        page.DeleteSelection(TZipFocus::List, {gif});
        QVERIFY(m_ui.messages.empty());
        QCOMPARE(keysOf(root->Data->Entries), std::vector<std::string>{"a/b/c.htm"});
        // From the tree: the folder wording, and No keeps everything.
        page.SelectNode(root->Data->Folders["a/b/"]);
        // With the focus on the tree, the row list is empty and the selected node says what to
        // delete.
        page.DeleteSelection(TZipFocus::Tree, {});
        QCOMPARE(asked(),
                 std::vector<std::string>{"Are you sure you want to delete the folder b and all its contents?"});
        QCOMPARE(keysOf(root->Data->Entries), std::vector<std::string>{"a/b/c.htm"});
        // From here questions are answered with Yes, so the next deletion goes through.
        m_ui.setAssumeYes(true);
        page.SelectNode(root->Data->Entries["a/b/c.htm"]);
        page.DeleteSelection(TZipFocus::Tree, {});
        QCOMPARE(asked().back(), std::string("Are you sure you want to delete c.htm?"));
        QVERIFY(root->Data->Entries.empty());
        // The selected file is gone, and "a/b/" and "a/" went with it as empty folders, so the
        // selection ends on the root.
        QCOMPARE(page.Selected, root);
    }

    void totalsAndSelectionLines()
    {
        TMVZipPage page;
        const std::string dir = folder();
        // Both files have no content, so the total size is 0. The two lines below then show just
        // the number of files, with no byte counts and no percentage.
        writeRawArchive(dir + "empty.zip", {{"x.txt", QByteArray()}, {"y/z.txt", QByteArray()}});
        QVERIFY(page.OpenArchive(dir + "empty.zip"));
        QCOMPARE(page.TotalsLine(), std::string("Total: 2 files  "));
        QCOMPARE(page.SelectionLine({0, 1}), std::string("Selected 2 files "));
        // 4000 and 1000 bytes make the 5000 expected below. The totals cover the archive opened
        // last: two files, not four with those of empty.zip.
        TZipNode *root = page.OpenArchive(siteArchive(dir, QByteArray(4000, 'c'), noise(1000, 5)));
        QVERIFY(root);
        const int64_t size = page.ListedSize, packed = page.ListedPacked;
        QCOMPARE(size, int64_t(5000));
        char saving[16];
        // The percentage is the space saved, rounded to a whole number: 1250 packed bytes of 5000
        // would give 100 - 25 = 75. The packed size is taken from the page because it depends on
        // the compression.
        std::snprintf(saving, sizeof saving, "%.0f", 100.0 - double(packed) / double(size) * 100.0);
        QCOMPARE(page.TotalsLine(), "Total: 2 files  5000 / " + std::to_string(packed) + " bytes (" + saving + "%)");
        // Both rows are selected, so the byte counts equal the totals, but this line carries no
        // percentage.
        const std::string line = page.SelectionLine({0, 1});
        QCOMPARE(line, "Selected 2 files  5000 / " + std::to_string(packed) + " bytes");
    }

    void renameKeepsNamesUnique()
    {
        TMVZipPage page;
        const std::string dir = folder();
        TZipNode *root = page.OpenArchive(siteArchive(dir));
        // Another file already has the wanted name. It must survive the rename with its content
        // unchanged.
        writeFile(dir + "taken.zip", "someone else's");
        // A taken name is no failure: the call succeeds and puts "(0)" before the extension. The
        // archive object, the node's label, the zip component and the recent list must all follow
        // to the new name.
        QVERIFY(page.RenameArchive(root, "taken.zip"));
        QCOMPARE(root->Data->ArchiveFileName, dir + "taken(0).zip");
        QCOMPARE(root->Text, std::string("taken(0).zip"));
        QCOMPARE(page.Zip.ZipFileName, dir + "taken(0).zip");
        QCOMPARE(readFile(dir + "taken.zip"), QByteArray("someone else's"));
        QVERIFY(!QFile::exists(q(dir + "site.zip")));
        QCOMPARE(mv::recentZipFiles().Items().front(), dir + "taken(0).zip");
        // Its own name again changes nothing.
        QVERIFY(page.RenameArchive(root, "taken(0).zip"));
        QCOMPARE(root->Data->ArchiveFileName, dir + "taken(0).zip");
        QVERIFY(m_ui.messages.empty());

        // The question mark is among the forbidden characters, so the call returns false with one
        // message. The label and the file on disk keep the earlier name.
        QVERIFY(!page.RenameArchive(root, "why?.zip"));
        QCOMPARE(asked(),
                 std::vector<std::string>{"Unable to rename file to: " + dir
                                          + "why?.zip\n"
                                            "A file may not contain any of the following characters: \n\\/:*?\"<>|"});
        QCOMPARE(root->Text, std::string("taken(0).zip"));
        QVERIFY(QFile::exists(q(dir + "taken(0).zip")));
        QVERIFY(unzipTestPasses(dir + "taken(0).zip"));
    }

    void browsingAPageUnpacksTheArchiveOnce()
    {
        TMVZipPage page;
        const std::string temp = App().GetTempFolder();
        // init() leaves the Temp folder alone, so files from earlier tests could otherwise make
        // the existence check below pass by themselves.
        QDir(q(temp)).removeRecursively();
        QVERIFY(page.OpenArchive(siteArchive(folder())));
        int unpacked = 0;
        auto extracting = page.Zip.OnExtracting;
        // Counts each extracted file and passes the call on to the page's own handler. The wrapper
        // sits on page.Zip, so it keeps counting after the archive is closed and opened again.
        page.Zip.OnExtracting = [&](const TZipFileStats &s) {
            ++unpacked;
            extracting(s);
        };
        // Asking for a page unpacks both files of the archive, so d.gif lies in its place beside
        // the page's folder. Asking again leaves the count at 2.
        QCOMPARE(page.PrepareBrowse("a/b/c.htm"), temp + "a/b/c.htm");
        QCOMPARE(unpacked, 2);
        QVERIFY(QFile::exists(q(temp + "a/d.gif")));
        QCOMPARE(page.PrepareBrowse("a/b/c.htm"), temp + "a/b/c.htm");
        QCOMPARE(unpacked, 2);
        // Another file than a page is unpacked alone, each time.
        QCOMPARE(page.PrepareBrowse("a/d.gif"), temp + "a/d.gif");
        QCOMPARE(unpacked, 3);
        QCOMPARE(m_ui.lastStatus, std::string("Unzipped: a/d.gif."));
        // Closed and opened again, the archive is unpacked again.
        page.CloseArchive();
        QVERIFY(page.Roots.empty());
        QVERIFY(page.Zip.ZipFileName.empty());
        // Rebuilds the path of the archive made above; folder() would start a new, empty folder.
        QVERIFY(page.OpenArchive(m_dir + "case" + std::to_string(m_case) + "/site.zip"));
        QCOMPARE(page.PrepareBrowse("a/b/c.htm"), temp + "a/b/c.htm");
        // 3 so far, plus both files of the archive once more, because closing it dropped the
        // knowledge that it was unpacked.
        QCOMPARE(unpacked, 5);
    }

    // The value is 0 for a code of zero or below, 1 for codes that are mere notes, and 2 for
    // failures. A type of -1 marks rows without a message, where the type is not compared.
    void resultCodesAndTheirMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("type");
        const int info = int(TMsgDlgType::mtInformation), error = int(TMsgDlgType::mtError);
        QTest::newRow("success") << 0 << 0 << QString() << -1;
        QTest::newRow("below zero") << -3 << 0 << QString() << -1;
        QTest::newRow("10") << 10 << 1 << QString() << -1;
        QTest::newRow("30") << 30 << 1 << QString() << -1;
        QTest::newRow("140") << 140 << 1 << QString() << -1;
        QTest::newRow("skipped") << 40 << 1 << QStringLiteral("Some files were skipped while adding.") << info;
        QTest::newRow("empty") << 50 << 1 << QStringLiteral("The Zip file is empty.") << info;
        QTest::newRow("not found") << 100 << 2 << QStringLiteral("Could not find the archive file.") << error;
        QTest::newRow("corrupted") << 110 << 2 << QString::fromUtf8(mv::texts::ZipCorrupted) << error;
        QTest::newRow("corrupted data") << 160 << 2 << QString::fromUtf8(mv::texts::ZipCorrupted) << error;
        QTest::newRow("memory") << 120 << 2 << QStringLiteral("Ran out of memory while adding.") << error;
        QTest::newRow("disk full") << 150 << 2 << QStringLiteral("Disk full while adding.") << error;
        QTest::newRow("busy") << 180 << 2 << QString::fromUtf8(mv::texts::ZipBusyElsewhere) << error;
        // A failure by its value, yet shown without a message.
        QTest::newRow("aborted") << 190 << 2 << QString() << -1;
        QTest::newRow("test failed") << 200 << 2 << QStringLiteral("Test failed - Errors in the archive.") << error;
        QTest::newRow("nothing tested") << 210 << 2 << QStringLiteral("No files ended up being tested in the archive.")
                                        << error;
        QTest::newRow("libraries") << 240 << 2
                                   << QStringLiteral("The XCDZIP32.DLL or the XCDUNZ32.DLL file could not be found.")
                                   << error;
        QTest::newRow("temporary file") << 280 << 2 << QStringLiteral("Problem with the temporary file.") << error;
        QTest::newRow("parent") << 350 << 2 << QStringLiteral("Attempt to remove parent directory.") << error;
        QTest::newRow("repeated names") << 370 << 2
                                        << QStringLiteral("Names repeated in archive after discarding pathnames.")
                                        << error;
        QTest::newRow("date")
            << 380 << 2
            << QStringLiteral("Could not update the Zip archive date. Archive only contains directories or is empty.")
            << error;
        QTest::newRow("access") << 400 << 2
                                << QStringLiteral("Could not access the Zip file or one of the files to process.")
                                << error;
        QTest::newRow("multi-disk")
            << 410 << 2
            << QStringLiteral("Attempt to work with a multiple-disk Zip archive, but not in multidisk mode.") << error;
        QTest::newRow("wrong disk") << 420 << 2 << QStringLiteral("Wrong disk was inserted too many times.") << error;
        // A code without a text of its own falls back to this general one, which still names the
        // operation passed in.
        QTest::newRow("any other") << 77 << 2 << QStringLiteral("An error occured while adding the specified files.")
                                   << error;
    }
    void resultCodesAndTheirMessages()
    {
        QFETCH(int, code);
        QFETCH(int, value);
        QFETCH(QString, message);
        QFETCH(int, type);
        TMVZipPage page;
        // Set to a busy value so that the check below proves that reporting a result always clears
        // it, whether or not a message is shown.
        page.ZipBusy = 2;
        QCOMPARE(page.ReportZipResult(code, "adding"), value);
        QCOMPARE(page.ZipBusy, 0);
        // For these rows silence is the expected result. The return also keeps the checks below
        // from reading a message that isn't there.
        if (message.isEmpty()) {
            QVERIFY(m_ui.messages.empty());
            return;
        }
        QCOMPARE(m_ui.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(m_ui.messages[0].text), message);
        QCOMPARE(int(m_ui.messages[0].type), type);
        QCOMPARE(int(m_ui.messages[0].buttons), int(TMsgDlgButtons::OK));
    }

    void downloadedFilesGetTheirPageTitles()
    {
        TMVZipPage page;
        // One file goes below the Temp folder and one outside it, because the two get their entry
        // names in different ways.
        const std::string dir = folder(), temp = App().GetTempFolder();
        writeFile(temp + "host/docs/page.htm", "<html><title>The page</title></html>");
        writeFile(dir + "outside.txt", "outside");
        // task.zip does not exist yet; opening it still gives a root, to which the files are then
        // added.
        TZipNode *root = page.OpenArchive(dir + "task.zip");
        QVERIFY(root);
        // The pair of file path and title has to be set before the file is added, and it is
        // emptied before the next one.
        page.PendingComment = {temp + "host/docs/page.htm", "The page"};
        page.TaskZipLock = true;
        QCOMPARE(page.AddDownloadedFile(temp + "host/docs/page.htm"), 0);
        page.PendingComment = {};
        QCOMPARE(page.AddDownloadedFile(dir + "outside.txt"), 0);
        page.TaskZipLock = false;
        // zipinfo reads the file on disk, so the additions are flushed before it is run.
        page.Zip.Flush();
        // The label is the file name, three spaces and the title in parentheses. The entry's key
        // stays the plain path.
        QCOMPARE(root->Data->Entries["host/docs/page.htm"]->Text, std::string("page.htm   (The page)"));
        // A file below Temp is named by its path from there. The outside file keeps its whole path
        // without the leading slash, which is what substr(1) cuts off.
        QStringList expected{QStringLiteral("host/docs/page.htm"), q(dir.substr(1) + "outside.txt")};
        QCOMPARE(zipinfoNames(dir + "task.zip"), expected);
        QVERIFY(unzipTestPasses(dir + "task.zip"));
        // The verbose listing includes entry comments, so this shows that the title is in the
        // archive itself and not just in the tree.
        const ToolResult info = runTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), q(dir + "task.zip")});
        QVERIFY(info.output.contains(QStringLiteral("The page")));
        // Another node may not be chosen while the run adds; one in the same archive may.
        TMVZipPage &p = page;
        QVERIFY(p.OpenArchive(siteArchive(dir)));
        QVERIFY(p.SelectNode(root));
        p.TaskZipLock = true;
        // Roots.back() is site.zip, opened after task.zip. With the lock set, choosing it is
        // refused, while a folder inside the task's own archive is still accepted.
        QVERIFY(!p.SelectNode(p.Roots.back().get(), true));
        QVERIFY(p.SelectNode(root->Data->Folders["host/"], true));
        p.TaskZipLock = false;
        p.ZipBusy = 2;
        // ZipBusy is stricter than the lock: even the root of the archive in use is refused.
        QVERIFY(!p.SelectNode(root, true));
        p.ZipBusy = 0;
        QVERIFY(p.SelectNode(p.Roots.back().get(), true));
        // The zip component follows the selection from one archive to the other.
        QCOMPARE(p.Zip.ZipFileName, dir + "site.zip");
    }

    void addedFilesGetNodesOnlyWhenAdded()
    {
        TMVZipPage page;
        const std::string dir = folder();
        writeFile(dir + "in/one.txt", "1");
        writeFile(dir + "in/two.htm", "2");
        TZipNode *root = page.OpenArchive(dir + "files.zip");
        // The names given to AddFiles() are relative to this folder, and with UsePaths the entries
        // keep them: "in/one.txt", not "one.txt".
        page.Zip.BaseDirectory = dir;
        page.Zip.UsePaths = true;
        page.Zip.Recurse = false;
        QCOMPARE(page.AddFiles({"in/one.txt"}, TZipAddMode::AddReplace), 0);
        // Freshen adds nothing new: no node for two.htm.
        QCOMPARE(page.AddFiles({"in/one.txt", "in/two.htm"}, TZipAddMode::Freshen), 1);
        QCOMPARE(keysOf(root->Data->Entries), std::vector<std::string>{"in/one.txt"});
        // Unlike Freshen, Update also adds files the archive lacks, so the pattern brings in
        // two.htm and its node.
        QCOMPARE(page.AddFiles({"in/*.htm"}, TZipAddMode::Update), 0);
        QCOMPARE(keysOf(root->Data->Entries), (std::vector<std::string>{"in/one.txt", "in/two.htm"}));
        QCOMPARE(page.EntryList.size(), size_t(2));
        QCOMPARE(page.Pages.size(), size_t(0)); // the Pages tree is rebuilt when the archive is listed
        page.ListPages();
        QCOMPARE(page.Pages.size(), size_t(1));
        // Of the two entries only the .htm file counts as a page; one.txt is left out.
        QCOMPARE(page.Pages[0].EntryName, std::string("in/two.htm"));
        // With Recurse the archive is listed anew.
        writeFile(dir + "in/deep/three.gif", "3");
        page.Zip.Recurse = true;
        // A folder name now stands for everything below it, so three.gif comes in from the
        // subfolder. The two files added before are replaced and still appear once each.
        QCOMPARE(page.AddFiles({"in"}, TZipAddMode::AddReplace), 0);
        QCOMPARE(page.Roots.size(), size_t(1));
        QCOMPARE(keysOf(page.Roots[0]->Data->Entries),
                 (std::vector<std::string>{"in/deep/three.gif", "in/one.txt", "in/two.htm"}));
    }

    void unreadableArchivesAreReportedAndLeftAlone()
    {
        TMVZipPage page;
        const std::string dir = folder(), path = siteArchive(dir);
        const QByteArray whole = readFile(path);
        // Cuts the file at its first central directory header. The entries before it stay whole,
        // but the directory and the end record that readers start from are lost.
        writeFile(path, whole.left(whole.indexOf(QByteArray("PK\x01\x02", 4))));
        const QByteArray damaged = readFile(path);
        // The recent list is shared with the other tests, so its length before the call is noted
        // and no fixed number is expected.
        const size_t recentBefore = mv::recentZipFiles().Items().size();
        QVERIFY(!page.OpenArchive(path));
        QCOMPARE(asked(), std::vector<std::string>{mv::texts::ZipCorrupted});
        QVERIFY(page.Roots.empty());
        // Opening must not try a repair by itself: the damaged file has to be the same byte for
        // byte.
        QCOMPARE(readFile(path), damaged);
        QCOMPARE(mv::recentZipFiles().Items().size(), recentBefore);
        // The Fix option the message names.
        QCOMPARE(page.FixArchive(path), 0);
        QCOMPARE(page.Roots.size(), size_t(1));
        // Both names come back although the directory was cut off, since each entry also carries
        // its name in front of its data. The repaired archive is left open in the tree.
        QCOMPARE(keysOf(page.Roots[0]->Data->Entries), (std::vector<std::string>{"a/b/c.htm", "a/d.gif"}));
        QVERIFY(unzipTestPasses(path));
    }

    void unzipAsksBeforeReplacing()
    {
        TMVZipPage page;
        const std::string dir = folder(), out = dir + "out/";
        TZipNode *root = page.OpenArchive(siteArchive(dir));
        // Just this file is in the way; c.htm has nothing to replace, so one question is expected.
        writeFile(out + "a/d.gif", "old");
        // Without --yes the console's answer is Cancel: the extraction stops there.
        QCOMPARE(page.UnzipFiles(true, out, true, false), 2);
        QCOMPARE(asked(), std::vector<std::string>{"Replace File : " + out + "a/d.gif\rWith File: a/d.gif"});
        QCOMPARE(readFile(out + "a/d.gif"), QByteArray("old"));
        m_ui.setAssumeYes(true);
        // With false as the first argument the extraction goes by the selection, here the folder
        // holding both entries.
        page.SelectNode(root->Data->Folders["a/"]);
        QCOMPARE(page.UnzipFiles(false, out, true, false), 0);
        QCOMPARE(readFile(out + "a/d.gif"), QByteArray("GIF89a"));
        // Without paths the entry a/b/c.htm lands directly in the target folder, as flat/c.htm.
        QCOMPARE(page.UnzipFiles(false, dir + "flat/", false, true), 0);
        QCOMPARE(readFile(dir + "flat/c.htm"), QByteArray("<html>c</html>"));
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so the code moc generates
// for it has to be included after the class.
MOVREL_TEST_MAIN(TestZipPage)
#include "tst_zippage.moc"
