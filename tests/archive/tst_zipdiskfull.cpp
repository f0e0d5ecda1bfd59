// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "archive/MVZipComponent.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/TestHome.h"

using mv::test::FileSizeLimit;
using namespace mv::test::zip;
namespace code = mv::zipcode;

namespace
{

int64_t sizeOf(const std::string &path)
{
    return QFileInfo(q(path)).size();
}

} // namespace

// The archive of a run on a full disk: a write that fails leaves it whole up to its last whole
// entry (Info-ZIP reads it), tells the failure, and a later add continues the same archive.
class TestZipDiskFull : public QObject
{
    Q_OBJECT

    std::string m_root;
    int m_case = 0;

    std::string folder()
    {
        const std::string f = m_root + "case" + std::to_string(++m_case) + "/";
        QDir().mkpath(q(f));
        return f;
    }

    // Files of 20 KB that do not compress, f00.gif to f(n-1).gif.
    std::vector<std::string> makeFiles(const std::string &site, int n)
    {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            const std::string name = "img/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".gif";
            writeFile(site + name, noise(20000, uint32_t(i + 1)));
            names.push_back(name);
        }
        return names;
    }

    // The run's adds: one file at a time into an archive kept open for appending.
    static void setUpRunAdds(TMVZipComponent &zip, const std::string &archive, const std::string &site)
    {
        zip.ZipFileName = archive;
        zip.BaseDirectory = site;
        zip.UsePaths = true;
        zip.Recurse = false;
        zip.KeepWriterOpen = true;
        zip.ProcessMessages = false;
        zip.CheckpointFiles = 1000;
        zip.CheckpointInterval = std::chrono::hours(1);
    }

    static int addOne(TMVZipComponent &zip, const std::string &name)
    {
        zip.FilesToProcess = {name};
        return zip.Add(TZipAddMode::AddReplace);
    }

private slots:
    void initTestCase() { m_root = mv::test::home().path() + "zips/"; }

    // Where the limit falls: inside a file's data (that file is left out), or just after the
    // last file's data, so that only the directory does not fit (the last file makes room).
    void failedWriteLeavesArchiveWhole_data()
    {
        QTest::addColumn<bool>("limitInDirectory");
        QTest::newRow("limit inside a file") << false;
        QTest::newRow("limit inside the directory") << true;
    }
    void failedWriteLeavesArchiveWhole()
    {
        QFETCH(bool, limitInDirectory);
        const std::string dir = folder(), site = dir + "site/", archive = dir + "out/site.zip";
        const std::vector<std::string> names = makeFiles(site, 12);
        TMVZipComponent zip;
        setUpRunAdds(zip, archive, site);

        // Five files go in while there is room (an earlier run's part of the archive).
        for (int i = 0; i < 5; ++i)
            QCOMPARE(addOne(zip, names[size_t(i)]), code::Success);
        zip.Flush();
        QVERIFY(unzipTestPasses(archive));
        QCOMPARE(zip.TakeWriteError(), 0);

        size_t whole = 0; // files whole in the archive once the disk is full
        {
            if (limitInDirectory) {
                for (int i = 5; i < 8; ++i)
                    QCOMPARE(addOne(zip, names[size_t(i)]), code::Success);
                // Add leaves the data on the disk; the directory comes when the archive closes.
                FileSizeLimit limit(uint64_t(sizeOf(archive)) + 10);
                QVERIFY(limit.set());
                zip.Flush();
                whole = 7; // the last file gives its room to the directory
            } else {
                FileSizeLimit limit(uint64_t(sizeOf(archive)) + 50000);
                QVERIFY(limit.set());
                int rc = code::Success;
                size_t i = 5;
                while (rc == code::Success && i < names.size())
                    rc = addOne(zip, names[i++]);
                QCOMPARE(rc, code::DiskFull);
                zip.Flush();
                whole = i - 1;
                QCOMPARE(whole, size_t(7)); // 50 KB: two more files and part of a third
            }
        }
        QCOMPARE(zip.TakeWriteError(), EFBIG);
        QCOMPARE(zip.TakeWriteError(), 0); // told once
        QVERIFY(unzipTestPasses(archive));
        QStringList expected;
        for (size_t i = 0; i < whole; ++i)
            expected << q(names[i]);
        QCOMPARE(zipinfoNames(archive), expected);
        QCOMPARE(zip.Check(), code::Success);
        QCOMPARE(zip.EntryCount(), int64_t(whole));

        // With room again the run goes on in the same archive.
        for (size_t i = whole; i < names.size(); ++i)
            QCOMPARE(addOne(zip, names[i]), code::Success);
        zip.Flush();
        QVERIFY(unzipTestPasses(archive));
        QCOMPARE(zip.EntryCount(), int64_t(names.size()));
        const std::string out = dir + "unpacked/";
        QCOMPARE(
            runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), q(archive), QStringLiteral("-d"), q(out)}).exitCode,
            0);
        QCOMPARE(treeOf(out), treeOf(site));
    }

    // A new archive that cannot take even its first file is left as an empty archive, not as
    // a file that no tool opens.
    void firstFileDoesNotFit()
    {
        const std::string dir = folder(), site = dir + "site/", archive = dir + "out/site.zip";
        const std::vector<std::string> names = makeFiles(site, 1);
        TMVZipComponent zip;
        setUpRunAdds(zip, archive, site);
        {
            FileSizeLimit limit(4096);
            QVERIFY(limit.set());
            QCOMPARE(addOne(zip, names[0]), code::DiskFull);
            zip.Flush();
        }
        QCOMPARE(zip.TakeWriteError(), EFBIG);
        QCOMPARE(zip.Check(), code::Success);
        QCOMPARE(zip.EntryCount(), int64_t(0));
        QCOMPARE(sizeOf(archive), int64_t(22)); // the end record alone
        QCOMPARE(addOne(zip, names[0]), code::Success);
        zip.Flush();
        QVERIFY(unzipTestPasses(archive));
    }

    // A run's writer held after a failed write: it stays open (no idle checkpoint closes it)
    // until Flush, which tries the bytes it could not write once more, so that the file being
    // added when the disk filled is kept once room has been made.
    void heldWriterKeepsTheFileOnceThereIsRoom()
    {
        const std::string dir = folder(), site = dir + "site/", archive = dir + "out/site.zip";
        const std::vector<std::string> names = makeFiles(site, 3);
        TMVZipComponent zip;
        setUpRunAdds(zip, archive, site);
        zip.HoldFailedWriter = true;
        zip.IdleClose = std::chrono::milliseconds(0);
        QCOMPARE(addOne(zip, names[0]), code::Success);
        QCOMPARE(addOne(zip, names[1]), code::Success);
        {
            FileSizeLimit limit(uint64_t(sizeOf(archive)) + 10000);
            QVERIFY(limit.set());
            QCOMPARE(addOne(zip, names[2]), code::DiskFull);
            zip.CheckpointIfIdle();
            QVERIFY(zip.WriterOpen());
        }
        QCOMPARE(zip.TakeWriteError(), EFBIG);
        zip.Flush();
        QVERIFY(!zip.WriterOpen());
        QVERIFY(unzipTestPasses(archive));
        QCOMPARE(zipinfoNames(archive), (QStringList{q(names[0]), q(names[1]), q(names[2])}));
        const std::string out = dir + "unpacked/";
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), q(archive), QStringLiteral("-d"), q(out)}).exitCode,
                 0);
        QCOMPARE(treeOf(out), treeOf(site));
    }
};

MOVREL_TEST_MAIN(TestZipDiskFull)
#include "tst_zipdiskfull.moc"
