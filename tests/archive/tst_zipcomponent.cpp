// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <map>

#include "archive/MVZipComponent.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace mv::test::zip;
namespace code = mv::zipcode;

namespace
{

// Returns the entry names in the order List reports them, and on request their statistics by name.
// A name reported twice would appear twice in the vector but once in the map. The result of List
// is dropped, so a test that cares about the code calls List itself.
std::vector<std::string> listed(TMVZipComponent &zip, std::map<std::string, TZipFileStats> *stats = nullptr)
{
    std::vector<std::string> names;
    zip.OnListing = [&](const TZipFileStats &s) {
        names.push_back(s.FileName);
        if (stats)
            (*stats)[s.FileName] = s;
    };
    zip.List();
    // The callback refers to the local vector and to the caller's map. Left in place, a later List
    // on the same component would write into objects that no longer exist.
    zip.OnListing = nullptr;
    return names;
}

// Sets the access and modification times to whole seconds, so a test can decide which file counts
// as newer without waiting for the clock.
void setMtime(const std::string &path, time_t t)
{
    struct utimbuf times {
        t, t
    };
    QCOMPARE(::utime(path.c_str(), &times), 0);
}

} // namespace

// The Zip component on real archives: what it writes opens in Info-ZIP's tools and what they
// write opens in it; appends, replacement, deletion, extraction, and repair after a kill.
class TestZipComponent : public QObject
{
    Q_OBJECT

    std::string m_root;
    // Counts up for each folder() call, data rows included, so no test or row finds files that
    // another one left behind. The first folder is case1.
    int m_case = 0;

    // A fresh folder for one test.
    std::string folder()
    {
        // The slash at the end lets the tests append file names directly.
        const std::string f = m_root + "case" + std::to_string(++m_case) + "/";
        QDir().mkpath(q(f));
        return f;
    }
    // The little site every test adds: pages, images, a stored archive, an empty file.
    std::string makeSite(const std::string &at)
    {
        // Each file stands for one case: c.htm compresses well, d.gif and big.bin are noise,
        // inner.zip would compress well but has an extension that is stored, and empty.txt has no
        // data at all. Changing a size here affects the numbers checked in
        // writtenArchivesOpenInOtherTools.
        const std::string site = at + "site/";
        writeFile(site + "a/b/c.htm", QByteArray("<html><title>C</title>") + QByteArray(4000, 'c') + "</html>");
        writeFile(site + "a/d.gif", noise(3000, 7));
        writeFile(site + "inner.zip", QByteArray(5000, 'z'));
        writeFile(site + "empty.txt", QByteArray());
        writeFile(site + "big.bin", noise(700 * 1024, 3));
        return site;
    }
    // These are in the order a recursive add takes them, with the contents of folder a before the
    // files beside it. The tests compare this list directly, and abortStopsAtTheNextCallback
    // depends on big.bin being third.
    std::vector<std::string> siteNames() const { return {"a/b/c.htm", "a/d.gif", "big.bin", "empty.txt", "inner.zip"}; }
    // Entry names become relative to the site folder, because that is the base directory. The
    // settings stay on the component after the call, so a test that goes on with it inherits the
    // base folder and the recursion.
    int addSite(TMVZipComponent &zip, const std::string &site, const std::string &archive)
    {
        zip.ZipFileName = archive;
        zip.BaseDirectory = site;
        zip.UsePaths = true;
        zip.Recurse = true;
        zip.FilesToProcess = {"*"};
        return zip.Add(TZipAddMode::AddReplace);
    }

private slots:
    // The data functions run after this, so they can build files below m_root too.
    void initTestCase() { m_root = mv::test::home().path() + "zips/"; }

    void writtenArchivesOpenInOtherTools()
    {
        // The folder out does not exist yet, so the add has to create it for the archive.
        const std::string dir = folder(), site = makeSite(dir), archive = dir + "out/site.zip";
        TMVZipComponent zip;
        std::vector<std::string> added;
        zip.OnAdding = [&](const TZipFileStats &s) { added.push_back(s.FileName); };
        // The callback is asked for each file, and the others keep an empty comment. The text is
        // 13 bytes up to the first x, since each accented letter takes two bytes in UTF-8, and 300
        // more after it. Of these 313 bytes 255 are kept, so the cut falls among the x letters and
        // splits no character.
        zip.OnFileComment = [](TZipFileComment &c) {
            if (mv::endsWith(c.FileName, "c.htm"))
                c.Comment = "Page C \xC3\xA9t\xC3\xA9 " + std::string(300, 'x'); // clipped to 255 bytes
        };
        QCOMPARE(addSite(zip, site, archive), code::Success);
        QCOMPARE(added, siteNames());
        // Add empties the list of files, which is why the tests fill it again before each further
        // call.
        QVERIFY(zip.FilesToProcess.empty());
        QVERIFY(unzipTestPasses(archive));
        QStringList expected;
        for (const std::string &n : siteNames())
            expected << q(n);
        QCOMPARE(zipinfoNames(archive), expected);
        // zipinfo must show the accented letters as such, so the comment has to be readable as
        // UTF-8 by a foreign tool and not just by this component.
        const ToolResult info = runTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), q(archive)});
        QVERIFY2(info.output.contains(QStringLiteral("Page C \u00e9t\u00e9 xxx")), qPrintable(info.output));

        std::map<std::string, TZipFileStats> stats;
        QCOMPARE(listed(zip, &stats), siteNames());
        // The 5000 equal letters would shrink to a few bytes if deflated. An unchanged size
        // therefore shows that the extension decided.
        QCOMPARE(stats["inner.zip"].CompressedSize, int64_t(5000)); // stored: .ZIP is kept as it is
        // The page has 22 bytes of markup, 4000 letters and 7 bytes of closing tag, 4029 in all,
        // so under 1000 can be reached by compression alone.
        QVERIFY(stats["a/b/c.htm"].CompressedSize < 1000);
        QVERIFY(stats["a/b/c.htm"].Ratio > 80);
        QCOMPARE(stats["a/b/c.htm"].Comment.size(), size_t(255));
        // A file without data still gets an entry of its own and must not be dropped.
        QCOMPARE(stats["empty.txt"].Size, int64_t(0));
        QCOMPARE(zip.EntryCount(), int64_t(5));

        const std::string out = dir + "unzipped/";
        QCOMPARE(
            runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), q(archive), QStringLiteral("-d"), q(out)}).exitCode,
            0);
        QCOMPARE(treeOf(out), treeOf(site));
    }

    // Each row makes Info-ZIP write another layout: compressed data, stored data with -0, forced
    // ZIP64 fields with -fz, and with -fd data descriptors that follow the data.
    void otherToolsArchivesOpen_data()
    {
        QTest::addColumn<QStringList>("zipArgs");
        QTest::newRow("deflated") << QStringList{QStringLiteral("-r"), QStringLiteral("-q")};
        QTest::newRow("stored") << QStringList{QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-0")};
        QTest::newRow("zip64") << QStringList{QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-fz")};
        QTest::newRow("descriptors") << QStringList{QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-fd")};
    }
    void otherToolsArchivesOpen()
    {
        QFETCH(QStringList, zipArgs);
        const std::string dir = folder(), site = makeSite(dir), archive = dir + "info.zip";
        // zip runs inside the site folder and is given the dot, so its entry names are relative to
        // the site like those of addSite.
        QCOMPARE(
            runTool(QStringLiteral("zip"), zipArgs + QStringList{q(archive), QStringLiteral(".")}, q(site)).exitCode,
            0);
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        std::vector<std::string> names = listed(zip);
        // One name is searched for and the whole list is not compared, because zip has its own
        // order and with -r also writes entries for the folders.
        QVERIFY(std::find(names.begin(), names.end(), "a/b/c.htm") != names.end());
        zip.ExtractDirectory = dir + "out";
        zip.Overwrite = TZipOverwrite::xowAlways;
        // With no files named, Extract takes the whole archive. The test relies on the list still
        // being empty, as it was never filled on this component.
        QCOMPARE(zip.Extract(), code::Success);
        QCOMPARE(treeOf(dir + "out"), treeOf(site));
        // Appending keeps the other tool's entries readable.
        writeFile(dir + "extra.txt", "more");
        zip.BaseDirectory = dir;
        zip.FilesToProcess = {"extra.txt"};
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        // The add had to rewrite the directory written by the other tool, so unzip checks the old
        // entries along with the new one.
        QVERIFY(unzipTestPasses(archive));
    }

    // Adds 40 files one at a time to a writer that stays open. In between, the file on disk may
    // lack its directory, so unzip is run only right after a checkpoint and after Flush, the two
    // moments at which the archive has to be whole.
    void appendsOneByOneWithCheckpoints()
    {
        const std::string dir = folder(), archive = dir + "run.zip";
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.BaseDirectory = dir + "files/";
        zip.KeepWriterOpen = true;
        // With 40 files and a checkpoint after 7, five fit in, and the test asks for at least
        // four.
        zip.CheckpointFiles = 7;
        uint64_t checkpoints = 0;
        for (int i = 0; i < 40; ++i) {
            // Among the pages, files larger than the writer's buffer, deflated and stored, whose
            // headers get their sizes after the data went to the disk.
            const std::string name = i == 20   ? "big/noise.bin"
                                     : i == 21 ? "big/inner.zip"
                                               : "p/" + std::to_string(i) + ".htm";
            // The page text grows by 300 bytes a step, so the entries differ in size. File 20 is 3
            // MiB of noise and file 21 is 2 MiB of one letter, which stays that large in the
            // archive because .zip files are stored.
            writeFile(zip.BaseDirectory + name,
                      i == 20   ? noise(3 << 20, 11)
                      : i == 21 ? QByteArray(2 << 20, 'z')
                                : "page " + QByteArray::number(i) + QByteArray(i * 300, 'p'));
            zip.FilesToProcess = {name};
            QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
            // The count includes entries that so far are known to the open writer and are not in a
            // directory on the disk.
            QCOMPARE(zip.EntryCount(), int64_t(i + 1));
            // A checkpoint leaves the file whole with the writer still open.
            if (zip.Checkpoints() != checkpoints) {
                // The counter is compared with its last value because the component gives no other
                // sign here that a checkpoint took place during this Add.
                checkpoints = zip.Checkpoints();
                QVERIFY(zip.WriterOpen());
                QVERIFY(unzipTestPasses(archive));
                QCOMPARE(zipinfoNames(archive).size(), i + 1);
            }
        }
        QVERIFY(checkpoints >= 4);
        // Between checkpoints the writer stays open; Flush makes the file whole.
        QVERIFY(zip.WriterOpen());
        // Flush writes the directory and closes the writer. The entries added since the last
        // checkpoint become readable for other programs just here.
        zip.Flush();
        QVERIFY(!zip.WriterOpen());
        QVERIFY(unzipTestPasses(archive));
        QCOMPARE(zipinfoNames(archive).size(), 40);
        std::map<std::string, TZipFileStats> stats;
        listed(zip, &stats);
        QCOMPARE(stats["big/inner.zip"].CompressedSize, stats["big/inner.zip"].Size);
        // Page 39 has 7 bytes of text and 39 * 300 letters, 11707 bytes, so its entry must take
        // fewer than 1170.
        QVERIFY(stats["p/39.htm"].CompressedSize < stats["p/39.htm"].Size / 10);
        zip.ExtractDirectory = dir + "out";
        QCOMPARE(zip.Extract(), code::Success);
        QCOMPARE(treeOf(dir + "out"), treeOf(zip.BaseDirectory));
        QCOMPARE(readFile(dir + "out/big/noise.bin"), noise(3 << 20, 11));
        QCOMPARE(readFile(dir + "out/p/39.htm"), readFile(zip.BaseDirectory + "p/39.htm"));
    }

    // PrepareAhead does the compression before the file is added, and a later Add can use the
    // result. The three files cover a deflated one, a stored one, and one whose prepared data is
    // out of date when Add comes to it.
    void filesCompressedAheadGoInAsTheyAreNow()
    {
        const std::string dir = folder(), archive = dir + "ahead.zip";
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.BaseDirectory = dir + "files/";
        zip.KeepWriterOpen = true;
        zip.ProcessMessages = false;
        // The list is separated by semicolons. The upper-case entry has to match the lower-case
        // b.gif, so case does not count.
        zip.StoredExtensions += ";.GIF";
        // The page is 6 * 5000 = 30000 bytes. The picture is one repeated letter, so if it keeps
        // its 70000 bytes that is due to the extension and not to data that can't be compressed.
        const QByteArray page = QByteArray("<html>").repeated(5000), picture(70000, 'g');
        writeFile(zip.BaseDirectory + "a.htm", page);
        writeFile(zip.BaseDirectory + "b.gif", picture);
        writeFile(zip.BaseDirectory + "c.htm", "first text");
        // Files are prepared under their full path but added by names relative to the base folder,
        // and both must lead to the same prepared data.
        for (const char *name : {"a.htm", "b.gif", "c.htm"})
            QVERIFY(zip.PrepareAhead(zip.BaseDirectory + name));
        // A file replaced after it was compressed ahead goes in as it is now.
        QTest::qWait(50);
        // The pause gives the second text a later time, and it is also longer, 19 bytes against
        // 10. The data prepared from the first text must not be used for it.
        writeFile(zip.BaseDirectory + "c.htm", "second, longer text");
        for (const char *name : {"a.htm", "b.gif", "c.htm"}) {
            zip.FilesToProcess = {name};
            QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        }
        zip.Flush();
        QVERIFY(unzipTestPasses(archive));
        std::map<std::string, TZipFileStats> stats;
        QCOMPARE(listed(zip, &stats).size(), size_t(3));
        // The limit is 3000 bytes for the page of 30000.
        QVERIFY(stats["a.htm"].CompressedSize < stats["a.htm"].Size / 10); // deflated
        QCOMPARE(stats["b.gif"].CompressedSize, stats["b.gif"].Size);      // stored
        zip.ExtractDirectory = dir + "out";
        zip.Overwrite = TZipOverwrite::xowAlways;
        QCOMPARE(zip.Extract(), code::Success);
        QCOMPARE(readFile(dir + "out/a.htm"), page);
        QCOMPARE(readFile(dir + "out/b.gif"), picture);
        // This fails if the data prepared before the change went into the archive.
        QCOMPARE(readFile(dir + "out/c.htm"), QByteArray("second, longer text"));
    }

    // A ZIP file grows at its end, so a replacement is appended and the old entry has to be left
    // out of what remains. The test looks at this twice, first through the open component and then
    // in the finished file.
    void replacedEntriesAreDroppedOnFlush()
    {
        const std::string dir = folder(), archive = dir + "r.zip";
        writeFile(dir + "x.htm", "one");
        writeFile(dir + "y.htm", "keep");
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.BaseDirectory = dir;
        zip.KeepWriterOpen = true;
        zip.FilesToProcess = {"x.htm", "y.htm"};
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        writeFile(dir + "x.htm", "two, longer");
        std::vector<std::string> updated;
        // Set after the first Add, so it can only be called for the second, where x.htm already
        // has an entry.
        zip.OnUpdating = [&](const TZipFileStats &s) { updated.push_back(s.FileName); };
        zip.FilesToProcess = {"x.htm"};
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        QCOMPARE(updated, std::vector<std::string>{"x.htm"});
        // The new x.htm comes after y.htm, as it was added last, and the old one is no longer
        // listed even before the flush.
        QCOMPARE(listed(zip), (std::vector<std::string>{"y.htm", "x.htm"}));
        zip.Flush();
        QCOMPARE(zipinfoNames(archive), (QStringList{QStringLiteral("y.htm"), QStringLiteral("x.htm")}));
        zip.ExtractDirectory = dir + "out";
        QCOMPARE(zip.Extract(), code::Success);
        QCOMPARE(readFile(dir + "out/x.htm"), QByteArray("two, longer"));
    }

    void deleteRewritesWithoutUnpacking()
    {
        const std::string dir = folder(), site = makeSite(dir), archive = dir + "d.zip";
        TMVZipComponent zip;
        // The comments are given at the add so that the test can see later whether a rewrite of
        // the archive carries them along.
        zip.OnFileComment = [](TZipFileComment &c) { c.Comment = "title of " + mv::extractFileName(c.FileName); };
        QCOMPARE(addSite(zip, site, archive), code::Success);
        std::vector<std::string> deleted;
        zip.OnDeleting = [&](const std::string &n) { deleted.push_back(n); };
        zip.FilesToProcess = {"a/*.*", "empty.txt"};
        QCOMPARE(zip.Delete(), code::Success);
        QCOMPARE(deleted, (std::vector<std::string>{"a/b/c.htm", "a/d.gif", "empty.txt"}));
        std::map<std::string, TZipFileStats> stats;
        QCOMPARE(listed(zip, &stats), (std::vector<std::string>{"big.bin", "inner.zip"}));
        // big.bin was not deleted, and the rewrite must keep its comment along with its data.
        QCOMPARE(stats["big.bin"].Comment, std::string("title of big.bin"));
        QVERIFY(unzipTestPasses(archive));
        zip.FilesToProcess = {"nothing.here"};
        // A name that matches nothing is reported with its own code, so a caller can tell it from
        // a deletion that took place.
        QCOMPARE(zip.Delete(), code::NothingToDo);
        zip.FilesToProcess = {"*.*"};
        QCOMPARE(zip.Delete(), code::Success);
        // Deleting everything leaves an archive with no entries, and List then answers EmptyZip in
        // place of Success.
        QCOMPARE(zip.EntryCount(), int64_t(0));
        QCOMPARE(zip.List(), code::EmptyZip);
    }

    // The three modes differ in what they do with a file that is not newer and with one that has
    // no entry yet. AddReplace takes all three files, Freshen takes just the newer one, and Update
    // takes the newer one and the one that is missing from the archive.
    void addModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expectedContents"); // old.txt, new.txt, fresh.txt after the add
        QTest::newRow("add and replace") << int(TZipAddMode::AddReplace)
                                         << QStringList{QStringLiteral("old-2"),
                                                        QStringLiteral("new-2"),
                                                        QStringLiteral("fresh")};
        // The empty third text stands for fresh.txt, which Freshen does not add and which is
        // therefore absent after the extraction.
        QTest::newRow("freshen") << int(TZipAddMode::Freshen)
                                 << QStringList{QStringLiteral("old-1"), QStringLiteral("new-2"), QString()};
        QTest::newRow("update") << int(TZipAddMode::Update)
                                << QStringList{
                                       QStringLiteral("old-1"), QStringLiteral("new-2"), QStringLiteral("fresh")};
    }
    void addModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expectedContents);
        const std::string dir = folder(), archive = dir + "m.zip";
        // A fixed time makes the comparison independent of when the test runs.
        const time_t base = 1700000000;
        writeFile(dir + "old.txt", "old-1");
        writeFile(dir + "new.txt", "new-1");
        setMtime(dir + "old.txt", base);
        setMtime(dir + "new.txt", base);
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.BaseDirectory = dir;
        zip.FilesToProcess = {"old.txt", "new.txt"};
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        // old.txt changes but keeps its time; new.txt is newer; fresh.txt is not in the archive.
        writeFile(dir + "old.txt", "old-2");
        // Both texts are five bytes long and the time is set back, so neither size nor time shows
        // the change. Freshen and Update keep old-1, while AddReplace takes the new text without
        // looking at the time.
        setMtime(dir + "old.txt", base);
        writeFile(dir + "new.txt", "new-2");
        // Classic ZIP times have steps of two seconds, so a difference of 60 can't be lost in
        // rounding.
        setMtime(dir + "new.txt", base + 60);
        writeFile(dir + "fresh.txt", "fresh");
        zip.FilesToProcess = {"old.txt", "new.txt", "fresh.txt"};
        QCOMPARE(zip.Add(TZipAddMode(mode)), code::Success);
        zip.ExtractDirectory = dir + "out";
        QCOMPARE(zip.Extract(), code::Success);
        QCOMPARE(QString::fromUtf8(readFile(dir + "out/old.txt")), expectedContents[0]);
        QCOMPARE(QString::fromUtf8(readFile(dir + "out/new.txt")), expectedContents[1]);
        QCOMPARE(QString::fromUtf8(readFile(dir + "out/fresh.txt")), expectedContents[2]);
    }

    // Each row pairs a result code with the number of entries that must exist afterwards, because
    // some problems leave out one file and others stop the whole add.
    void addResults_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("usePaths");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("entries");
        QTest::newRow("missing file skipped")
            << QStringList{QStringLiteral("a/x.txt"), QStringLiteral("gone.txt")} << true << code::FilesSkipped << 1;
        // Without paths both files would be called x.txt. The add is refused as a whole, so not
        // even the first of them is entered.
        QTest::newRow("same bare name twice")
            << QStringList{QStringLiteral("a/x.txt"), QStringLiteral("b/x.txt")} << false << code::RepeatedNames << 0;
        QTest::newRow("nothing named") << QStringList{} << true << code::NothingToDo << 0;
        // The mask finds a/x.txt and a/y.txt but not b/x.txt, hence two entries.
        QTest::newRow("mask in a folder") << QStringList{QStringLiteral("a/*.txt")} << true << code::Success << 2;
    }
    void addResults()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, usePaths);
        QFETCH(int, result);
        QFETCH(int, entries);
        const std::string dir = folder();
        writeFile(dir + "a/x.txt", "ax");
        writeFile(dir + "a/y.txt", "ay");
        writeFile(dir + "b/x.txt", "bx");
        TMVZipComponent zip;
        zip.ZipFileName = dir + "res.zip";
        zip.BaseDirectory = dir;
        zip.UsePaths = usePaths;
        for (const QString &f : files)
            zip.FilesToProcess.push_back(f.toStdString());
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), result);
        // The count is also asked for when no file was added, and it must then be 0.
        QCOMPARE(zip.EntryCount(), int64_t(entries));
    }

    // Every way of naming a file below the base folder gives the entry its plain name; a folder
    // without recursion and a missing file are skipped; a link is added as the file it names.
    void addNamesFromEveryForm_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("usePaths");
        QTest::addColumn<QStringList>("names");
        const QStringList plain{QStringLiteral("a/x.txt")};
        QTest::newRow("plain") << QStringLiteral("a/x.txt") << true << plain;
        QTest::newRow("plain, no paths") << QStringLiteral("a/x.txt") << false << QStringList{QStringLiteral("x.txt")};
        QTest::newRow("dot first") << QStringLiteral("./a/x.txt") << true << plain;
        QTest::newRow("dot inside") << QStringLiteral("a/./x.txt") << true << plain;
        QTest::newRow("up and down") << QStringLiteral("b/../a/x.txt") << true << plain;
        QTest::newRow("double slash") << QStringLiteral("a//x.txt") << true << plain;
        // The entry keeps the name of the link and does not take the name of its target a/x.txt.
        QTest::newRow("link to a file") << QStringLiteral("link.txt") << true << QStringList{QStringLiteral("link.txt")};
        // An empty list of names means that the item is expected to be skipped.
        QTest::newRow("a folder") << QStringLiteral("a") << true << QStringList();
        QTest::newRow("missing") << QStringLiteral("a/none.txt") << true << QStringList();
        QTest::newRow("mask") << QStringLiteral("a/x.t?t") << true << plain;
    }
    void addNamesFromEveryForm()
    {
        QFETCH(QString, item);
        QFETCH(bool, usePaths);
        QFETCH(QStringList, names);
        const std::string dir = folder();
        writeFile(dir + "a/x.txt", "ax");
        writeFile(dir + "b/y.txt", "by");
        QCOMPARE(::symlink((dir + "a/x.txt").c_str(), (dir + "link.txt").c_str()), 0);
        TMVZipComponent zip;
        zip.ZipFileName = dir + "names.zip";
        zip.BaseDirectory = dir;
        zip.UsePaths = usePaths;
        std::vector<std::string> skipped;
        // The second argument is ignored here. The test counts the calls.
        zip.OnSkipping = [&](const std::string &file, const std::string &) { skipped.push_back(file); };
        zip.FilesToProcess = {item.toStdString()};
        (void)zip.Add(TZipAddMode::AddReplace);
        // The archive is not opened when no entry is expected, as it may not have been created at
        // all.
        QCOMPARE(names.isEmpty() ? QStringList() : zipinfoNames(dir + "names.zip"), names);
        // A skipped item is reported exactly once, and an accepted one not at all.
        QCOMPARE(skipped.size(), size_t(names.isEmpty() ? 1 : 0));
    }

    void abortStopsAtTheNextCallback()
    {
        const std::string dir = folder(), site = makeSite(dir), archive = dir + "abort.zip";
        TMVZipComponent zip;
        int seen = 0;
        zip.OnAdding = [&](const TZipFileStats &) {
            // The third file is big.bin. Abort is set while its add is being announced, so the two
            // files before it are complete and this one is not.
            if (++seen == 3)
                zip.Abort = true;
        };
        QCOMPARE(addSite(zip, site, archive), code::Aborted);
        // An abort ends the add early but still closes the archive properly, so the entries that
        // are finished stay usable.
        QVERIFY(unzipTestPasses(archive));
        // The file whose add was cut short is not in the archive as if it were whole.
        QCOMPARE(listed(zip), (std::vector<std::string>{"a/b/c.htm", "a/d.gif"}));
        QCOMPARE(zipinfoNames(archive).size(), 2);
    }

    // The answer is what OnReplace gives back, and -1 marks the rows where no question may be
    // asked. Cancel ends the extraction with Aborted before the first file is touched, whereas
    // Skip counts as success.
    void extractOverwriteChoices_data()
    {
        QTest::addColumn<int>("overwrite");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("contentOfX");
        QTest::addColumn<QString>("contentOfY");
        const QString oldText = QStringLiteral("old"), newX = QStringLiteral("new x"), newY = QStringLiteral("new y");
        QTest::newRow("never") << int(TZipOverwrite::xowNever) << -1 << code::Success << oldText << oldText;
        QTest::newRow("always") << int(TZipOverwrite::xowAlways) << -1 << code::Success << newX << newY;
        QTest::newRow("ask: yes") << int(TZipOverwrite::xowAsk) << int(TZipReplaceAction::Replace) << code::Success
                                  << newX << newY;
        QTest::newRow("ask: no") << int(TZipOverwrite::xowAsk) << int(TZipReplaceAction::Skip) << code::Success
                                 << oldText << oldText;
        QTest::newRow("ask: all") << int(TZipOverwrite::xowAsk) << int(TZipReplaceAction::ReplaceAll) << code::Success
                                  << newX << newY;
        QTest::newRow("ask: cancel") << int(TZipOverwrite::xowAsk) << int(TZipReplaceAction::Cancel) << code::Aborted
                                     << oldText << oldText;
    }
    void extractOverwriteChoices()
    {
        QFETCH(int, overwrite);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(QString, contentOfX);
        QFETCH(QString, contentOfY);
        const std::string dir = folder(), archive = dir + "o.zip", out = dir + "out/";
        writeRawArchive(archive, {{"x.txt", "new x"}, {"y.txt", "new y"}});
        writeFile(out + "x.txt", "old");
        writeFile(out + "y.txt", "old");
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.ExtractDirectory = out;
        zip.Overwrite = TZipOverwrite(overwrite);
        int asked = 0;
        // The callback gets the full path of the existing file and the name of the entry, and puts
        // its choice into the third argument. A failed comparison in it returns from the callback
        // and not from the test.
        zip.OnReplace = [&](const std::string &existing, const std::string &incoming, TZipReplaceAction &action) {
            ++asked;
            QCOMPARE(existing, out + incoming);
            action = TZipReplaceAction(answer);
        };
        QCOMPARE(zip.Extract(), result);
        QCOMPARE(QString::fromUtf8(readFile(out + "x.txt")), contentOfX);
        QCOMPARE(QString::fromUtf8(readFile(out + "y.txt")), contentOfY);
        // Never and always ask nothing. Replace and Skip hold for one file, so both files lead to
        // a question. ReplaceAll settles the second file in advance and Cancel never reaches it,
        // so one question is asked.
        const int expectedAsks =
            overwrite != int(TZipOverwrite::xowAsk)                                                    ? 0
            : answer == int(TZipReplaceAction::ReplaceAll) || answer == int(TZipReplaceAction::Cancel) ? 1
                                                                                                       : 2;
        QCOMPARE(asked, expectedAsks);
    }

    // Each row holds an entry name that would leave the target folder or can't be a file name,
    // except for the last one, where the entry itself is a symbolic link. The extraction must
    // report skipped files and still deliver the ordinary entry beside it.
    void extractionStaysInItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("symlink");
        QTest::newRow("parent") << QStringLiteral("../evil.txt") << false;
        QTest::newRow("parent below a folder") << QStringLiteral("a/../../evil.txt") << false;
        QTest::newRow("backslashes") << QStringLiteral("a\\..\\..\\evil.txt") << false;
        QTest::newRow("absolute") << QStringLiteral("/tmp/movrel-evil.txt") << false;
        QTest::newRow("drive letter") << QStringLiteral("C:/evil.txt") << false;
        QTest::newRow("control character") << QStringLiteral("bad\x01name.txt") << false;
        // Common Linux file systems allow 255 bytes for a name, so 300 letters can't be created as
        // given.
        QTest::newRow("over-long name") << QString(300, QLatin1Char('n')) << false;
        QTest::newRow("symbolic link entry") << QStringLiteral("link") << true;
    }
    void extractionStaysInItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, symlink);
        // The target lies two levels below the test folder. A name that climbs one or two levels
        // still ends up inside that folder, where the comparison of the two trees would notice it.
        const std::string dir = folder(), archive = dir + "evil.zip", out = dir + "deep/out/";
        std::vector<RawEntry> entries = {{"ok.txt", "fine"}};
        if (symlink) {
            // The mode 0120777 is the Unix file type of a symbolic link with full permissions, and
            // the entry's data is the link's target. From deep/out the target ../../outside leads
            // to the folder outside beside the archive.
            entries.push_back({name.toStdString(), QByteArray("../../outside"), 0120777});
            // This entry would pass through the link if the one before it had been created as
            // such.
            entries.push_back({name.toStdString() + "/evil.txt", "through the link"});
        } else {
            entries.push_back({name.toStdString(), "evil"});
        }
        writeRawArchive(archive, entries);
        // A failed check in a helper returns only from the helper. Without this test the function
        // would go on with an archive that was not written.
        if (QTest::currentTestFailed())
            return;
        // Taken after the archive is written and before the extraction, so the archive itself is
        // in both lists.
        const QStringList before = treeOf(dir);
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.ExtractDirectory = out;
        zip.Overwrite = TZipOverwrite::xowAlways;
        QCOMPARE(zip.Extract(), code::FilesSkipped);
        QCOMPARE(readFile(out + "ok.txt"), QByteArray("fine"));
        // Whatever was written lies below the folder, and no link was made.
        QStringList after = treeOf(dir);
        // Files below the target folder are taken out of the comparison, because an entry may be
        // written there under a changed name. Everything else must be as before.
        after.erase(std::remove_if(after.begin(),
                                   after.end(),
                                   [](const QString &f) { return f.startsWith(QStringLiteral("deep/out/")); }),
                    after.end());
        QCOMPARE(after, before);
        // The absolute path lies outside the test folder, so the tree comparison can't see it and
        // it is checked separately.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/movrel-evil.txt")));
        QVERIFY(!QFileInfo(q(out + "link")).isSymLink());
        QVERIFY(!QFile::exists(q(dir + "outside")));
    }

    // Here the links are in the target folder already, before the archive is opened. A link in
    // place of a folder makes the extraction skip the entry below it, while a link in place of the
    // file itself is replaced.
    void extractionNeverFollowsLinksInTheFolder()
    {
        const std::string dir = folder(), archive = dir + "l.zip", out = dir + "out/", outside = dir + "outside/";
        QDir().mkpath(q(outside));
        QDir().mkpath(q(out));
        QVERIFY(QFile::link(q(outside), q(out + "sub")));
        // The target does not exist, so writing through this link would create target.txt in
        // outside. The check that this folder stays empty covers both links.
        QVERIFY(QFile::link(q(outside + "target.txt"), q(out + "file.txt")));
        writeRawArchive(archive, {{"sub/evil.txt", "evil"}, {"file.txt", "replaced"}});
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.ExtractDirectory = out;
        zip.Overwrite = TZipOverwrite::xowAlways;
        // The code comes from sub/evil.txt, which is left out. The other entry is still extracted.
        QCOMPARE(zip.Extract(), code::FilesSkipped);
        QVERIFY(QDir(q(outside)).isEmpty());
        // The link at file.txt is replaced by the file, never written through.
        QVERIFY(!QFileInfo(q(out + "file.txt")).isSymLink());
        QCOMPARE(readFile(out + "file.txt"), QByteArray("replaced"));
    }

    // The rows damage one good archive in different places. Four of them leave the structure
    // unreadable, and the last one damages just an entry's contents, which is noticed when the
    // data is read.
    void damagedArchivesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        const std::string dir = m_root + "damaged/", good = dir + "good.zip";
        writeRawArchive(good, {{"one.htm", QByteArray(2000, 'a')}, {"two.htm", noise(2000, 1)}});
        const QByteArray whole = readFile(good);
        QByteArray badCrc = whole;
        // The fixed part of a local header is 30 bytes and the name one.htm takes 7, so without an
        // extra field the data begins at offset 37 and offset 40 is its fourth byte.
        badCrc[40] = char(badCrc[40] ^ 0x55); // inside the first entry's data
        QByteArray badDirectory = whole;
        // Searching from the end finds the record of the last entry, two.htm. The first record
        // stays intact, so a reader has to check them all to notice.
        badDirectory[whole.lastIndexOf(QByteArray("PK\x01\x02", 4))] = 'X'; // a central record's signature
        QTest::newRow("not a zip file") << QByteArray("<html>this is a page, not an archive</html>") << code::Corrupted;
        QTest::newRow("truncated in half") << whole.left(whole.size() / 2) << code::Corrupted;
        // An end record without a comment is 22 bytes long, so 14 of them are left.
        QTest::newRow("end record cut") << whole.left(whole.size() - 8) << code::Corrupted;
        QTest::newRow("central directory damaged") << badDirectory << code::Corrupted;
        QTest::newRow("entry data damaged") << badCrc << code::DataDamaged;
    }
    void damagedArchivesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        const std::string dir = folder(), archive = dir + "bad.zip", out = dir + "out/";
        writeFile(archive, bytes);
        writeFile(dir + "new.txt", "new");
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.BaseDirectory = dir;
        zip.ExtractDirectory = out;
        zip.Overwrite = TZipOverwrite::xowAlways;
        // Check looks at the structure and does not read the contents. For the row with damaged
        // data it must therefore answer Success, although extracting from the same archive fails.
        const int structure = result == code::DataDamaged ? code::Success : code::Corrupted;
        QCOMPARE(zip.Check(), structure);
        QCOMPARE(zip.List() == code::Success, structure == code::Success);
        zip.FilesToProcess = {"one.htm"};
        QCOMPARE(zip.Extract(), result);
        // The checksum can only be compared after the data has been read, and even so no file with
        // wrong contents may remain.
        QVERIFY(!QFile::exists(q(out + "one.htm")));
        // An archive that can't be read must not be written to either, since an add or a delete
        // would write a new directory without the entries it could not find.
        if (structure == code::Corrupted) {
            zip.FilesToProcess = {"new.txt"};
            QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Corrupted);
            zip.FilesToProcess = {"one.htm"};
            QCOMPARE(zip.Delete(), code::Corrupted);
            QCOMPARE(zip.EntryCount(), int64_t(0));
        }
        QCOMPARE(readFile(archive), bytes);
        // Hidden files are included, so a temporary file left beside the archive would show up.
        // The folder out does not count, as only files are listed.
        QVERIFY(QDir(q(dir)).entryList(QDir::Files | QDir::Hidden)
                == (QStringList{QStringLiteral("bad.zip"), QStringLiteral("new.txt")}));
    }

    // A child process leaves an archive without a valid directory, and Repair has to restore all
    // 30 entries with their contents and comments. Using a real process gives the state that a
    // kill leaves on the disk, with no cleanup by the component.
    void repairAfterTheWriterWasKilled()
    {
        const std::string dir = folder(), archive = dir + "killed.zip";
        for (int i = 0; i < 30; ++i)
            writeFile(dir + "f/" + std::to_string(i) + ".htm",
                      "page " + QByteArray::number(i) + QByteArray(i * 50, 'p'));
        // A child adds every file and dies between checkpoints, its archive still open.
        const pid_t child = ::fork();
        // From here on two processes run this function. The child must leave through _exit, or it
        // would carry on with the remaining tests.
        QVERIFY(child >= 0);
        if (child == 0) {
            TMVZipComponent zip;
            zip.ZipFileName = archive;
            zip.BaseDirectory = dir + "f/";
            zip.KeepWriterOpen = true;
            zip.ProcessMessages = false;
            // Checkpoints after 12 and 24 files leave six files that were added later and are in
            // no directory.
            zip.CheckpointFiles = 12;
            zip.OnFileComment = [](TZipFileComment &c) { c.Comment = "Title " + mv::extractFileName(c.FileName); };
            for (int i = 0; i < 30; ++i) {
                zip.FilesToProcess = {std::to_string(i) + ".htm"};
                // The code 2 reaches the parent through waitpid, so an add that failed in the
                // child is not taken for the intended end.
                if (zip.Add(TZipAddMode::AddReplace) != code::Success)
                    ::_exit(2);
            }
            ::_exit(0); // no destructor, no close: as if killed
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Makes sure that the archive really is damaged, because a repair of a whole file would
        // prove nothing.
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), q(archive)}).exitCode != 0);
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        QCOMPARE(zip.Check(), code::Corrupted);
        QCOMPARE(zip.Repair(), code::Success);
        QVERIFY(unzipTestPasses(archive));
        std::map<std::string, TZipFileStats> stats;
        QCOMPARE(listed(zip, &stats).size(), size_t(30));
        // In the ZIP format a file comment stands in the central directory and not in the local
        // header. It can survive only if the writer left it somewhere that Repair can read.
        QCOMPARE(stats["17.htm"].Comment, std::string("Title 17.htm"));
        zip.ExtractDirectory = dir + "out";
        QCOMPARE(zip.Extract(), code::Success);
        QCOMPARE(treeOf(dir + "out"), treeOf(dir + "f"));
        // The repaired archive takes appends again.
        zip.BaseDirectory = dir + "f/";
        // The component that made the repair goes on with the same archive, so what it knows about
        // the entries must match the rebuilt file.
        writeFile(dir + "f/30.htm", "thirty");
        zip.FilesToProcess = {"30.htm"};
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        QVERIFY(unzipTestPasses(archive));
    }

    // With data descriptors the checksum and sizes come after an entry's data. Repair can't rely
    // on the local header to tell where the next entry begins, and must find the end of each entry
    // in another way.
    void repairOfAnotherToolsStreamedArchive()
    {
        const std::string dir = folder(), site = makeSite(dir), archive = dir + "streamed.zip";
        QCOMPARE(
            runTool(
                QStringLiteral("zip"),
                {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-fd"), q(archive), QStringLiteral(".")},
                q(site))
                .exitCode,
            0);
        const QByteArray bytes = readFile(archive);
        // The first central record marks the end of the entries, and everything from there on is
        // cut off. The check that follows guards against a search that found nothing, which would
        // give -1.
        const int central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        writeFile(archive, bytes.left(central)); // the directory is gone
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        QCOMPARE(zip.Check(), code::Corrupted);
        QCOMPARE(zip.Repair(), code::Success);
        zip.ExtractDirectory = dir + "out";
        QCOMPARE(zip.Extract(), code::Success);
        QCOMPARE(treeOf(dir + "out"), treeOf(site));
    }

    // Without any entry to recover Repair must fail, and it must not leave an empty archive in
    // place of the user's file.
    void repairRefusesWhatIsNoArchive()
    {
        const std::string dir = folder(), archive = dir + "text.zip";
        writeFile(archive, "just text");
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        QCOMPARE(zip.Repair(), code::Corrupted);
        QCOMPARE(readFile(archive), QByteArray("just text"));
    }

    void moreThan65535EntriesStayReadable()
    {
        // Hard links make the many files cheap; each is its own entry.
        const std::string dir = folder(), files = dir + "many/", archive = dir + "many.zip";
        writeFile(dir + "one.txt", "x");
        writeFile(dir + "two.txt", "y");
        QDir().mkpath(q(files));
        // The classic end record counts entries in 16 bits, up to 65535. Five more than that force
        // the ZIP64 form.
        const int n = 65540;
        // The links are shared between two files, 32770 for each, which stays below the limit.
        for (int i = 0; i < n; ++i) // a file takes 65,000 links at most
            QVERIFY(::link((dir + (i % 2 ? "one.txt" : "two.txt")).c_str(), (files + std::to_string(i)).c_str()) == 0);
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.BaseDirectory = dir;
        zip.Recurse = true;
        zip.KeepWriterOpen = true;
        // The folder is named relative to the base, so the entries are called many/0, many/1 and
        // so on. The two source files and the archive lie beside it and are not picked up.
        zip.FilesToProcess = {"many"};
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        zip.Flush();
        QVERIFY(unzipTestPasses(archive));
        // Opened again for one more, as a run's checkpoint does.
        zip.FilesToProcess = {"one.txt"};
        // To append, the component must read the large directory back and write a larger one. A
        // count cut to 16 bits would lose most of the entries here.
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        zip.Flush();
        // A new component has no entries in memory, so its count comes from the file.
        TMVZipComponent fresh;
        fresh.ZipFileName = archive;
        QCOMPARE(fresh.EntryCount(), int64_t(n + 1));
        QCOMPARE(zipinfoNames(archive).size(), n + 1);
    }

    // Two components share one archive path. The one that keeps its writer open holds the archive
    // until Flush, and the other gets Busy at once without waiting or writing.
    void secondWriterWaitsItsTurn()
    {
        const std::string dir = folder(), archive = dir + "lock.zip";
        writeFile(dir + "a.txt", "a");
        writeFile(dir + "b.txt", "b");
        TMVZipComponent first, second;
        first.ZipFileName = second.ZipFileName = archive;
        first.BaseDirectory = second.BaseDirectory = dir;
        first.KeepWriterOpen = true;
        first.FilesToProcess = {"a.txt"};
        QCOMPARE(first.Add(TZipAddMode::AddReplace), code::Success);
        second.FilesToProcess = {"b.txt"};
        QCOMPARE(second.Add(TZipAddMode::AddReplace), code::Busy);
        first.Flush();
        // The list is filled again, so the second attempt doesn't depend on what the refused Add
        // did with it.
        second.FilesToProcess = {"b.txt"};
        QCOMPARE(second.Add(TZipAddMode::AddReplace), code::Success);
        // The second component was refused before a.txt was in a finished directory. Its later add
        // must see the archive as it is now, or a.txt would be lost.
        QCOMPARE(zipinfoNames(archive), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    }
};

// As in the other test program, the moc output has to be included below a class that is declared
// in a source file.
MOVREL_TEST_MAIN(TestZipComponent)
#include "tst_zipcomponent.moc"
