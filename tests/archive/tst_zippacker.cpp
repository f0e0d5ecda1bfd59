// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <cstdio>
#include <map>

#include "archive/MVZipComponent.h"
#include "archive/MVZipPacker.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/TestHome.h"

using namespace mv::test::zip;
namespace code = mv::zipcode;

// The packer of fast Movrel-mode runs on real files and archives: every file handed over is
// reported back on the main thread, in order; the archive is whole after Finish, also when
// Finish comes in the middle of the work.
class TestZipPacker : public QObject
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

    struct Reported {
        std::vector<mv::TaskZipPacker::Done> done;
        bool offMainThread = false;
    };
    std::unique_ptr<mv::TaskZipPacker>
    packer(const std::string &archive, const std::string &base, Reported &r, bool removeFiles = false)
    {
        return std::make_unique<mv::TaskZipPacker>(
            archive,
            base,
            6,
            ".GIF",
            [&r](const auto &batch) {
                if (QThread::currentThread() != qApp->thread())
                    r.offMainThread = true;
                r.done.insert(r.done.end(), batch.begin(), batch.end());
            },
            removeFiles);
    }

private slots:
    void initTestCase() { m_root = mv::test::home().path() + "packer/"; }

    void everyFileIsReportedAndTheArchiveIsWhole()
    {
        const std::string dir = folder(), base = dir + "temp/", archive = dir + "run.zip";
        std::map<std::string, QByteArray> files;
        for (int i = 0; i < 300; ++i) {
            const std::string name =
                "127.0.0.1/" + std::string(i % 3 ? "img/" : "") + std::to_string(i) + (i % 3 ? ".gif" : ".htm");
            files[name] = i % 3 ? noise(2000 + i, uint32_t(i)) : QByteArray("<html>").repeated(200 + i);
            writeFile(base + name, files[name]);
        }
        Reported r;
        auto p = packer(archive, base, r);
        int i = 0;
        for (const auto &[name, bytes] : files)
            p->Push({base + name, "Title " + std::to_string(i++)});
        // A file that is gone by the time its turn comes is skipped, and said so.
        p->Push({base + "127.0.0.1/gone.htm", std::string()});
        QVERIFY(QTest::qWaitFor([&] { return p->Idle(); }, 30000));
        QVERIFY(!r.offMainThread);
        QCOMPARE(r.done.size(), files.size() + 1);
        QCOMPARE(r.done.back().code, code::FilesSkipped);
        QCOMPARE(r.done.front().name, files.begin()->first);
        QCOMPARE(r.done.front().comment, std::string("Title 0"));
        for (size_t k = 0; k + 1 < r.done.size(); ++k)
            QCOMPARE(r.done[k].code, code::Success);
        p->Finish();
        QVERIFY(unzipTestPasses(archive));
        QCOMPARE(zipinfoNames(archive).size(), int(files.size()));
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.ExtractDirectory = dir + "out/";
        QCOMPARE(zip.Extract(), code::Success);
        for (const auto &[name, bytes] : files)
            QCOMPARE(readFile(dir + "out/" + name), bytes);
    }

    void finishInTheMiddleLeavesASoundArchive()
    {
        const std::string dir = folder(), base = dir + "temp/", archive = dir + "stopped.zip";
        std::vector<std::string> names;
        for (int i = 0; i < 400; ++i) {
            names.push_back("127.0.0.1/p" + std::to_string(i) + ".htm");
            writeFile(base + names.back(), noise(60 * 1024, uint32_t(i)));
        }
        Reported r;
        auto p = packer(archive, base, r);
        for (const std::string &name : names)
            p->Push({base + name, std::string()});
        QVERIFY(QTest::qWaitFor([&] { return r.done.size() >= 5; }, 30000));
        p->Finish();
        // What was reported before and by Finish went in whole; the rest stays for a later run.
        QVERIFY(p->Idle());
        QVERIFY(r.done.size() < names.size());
        QVERIFY(unzipTestPasses(archive));
        int packed = 0;
        for (const auto &d : r.done)
            packed += d.code == code::Success;
        QCOMPARE(zipinfoNames(archive).size(), packed);
    }

    // The archive's writes fail half-way (a file-size limit, as a full disk): an add reported
    // as packed is in the archive, and every file is either there, whole, or still in the run
    // folder; the failure itself is reported.
    void aFailedWriteLosesNoFile()
    {
        const std::string dir = folder(), base = dir + "temp/", archive = dir + "full.zip";
        std::vector<std::string> names;
        for (int i = 0; i < 120; ++i) {
            names.push_back("127.0.0.1/img/" + std::to_string(i) + ".gif");
            writeFile(base + names.back(), noise(20000, uint32_t(i + 1)));
        }
        Reported r;
        {
            const mv::test::FileSizeLimit limit(300 * 1000);
            QVERIFY(limit.set());
            auto p = packer(archive, base, r, true);
            for (const std::string &name : names)
                p->Push({base + name, std::string()});
            QVERIFY(QTest::qWaitFor([&] { return p->Idle(); }, 30000));
            p->Finish();
        }
        QVERIFY(unzipTestPasses(archive));
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        bool failureTold = false;
        for (const auto &d : r.done) {
            failureTold = failureTold || d.writeError != 0;
            if (d.code == code::Success)
                QVERIFY2(zip.HasEntry(d.name), d.name.c_str());
        }
        QVERIFY(failureTold);
        QVERIFY(zip.EntryCount() > 0 && zip.EntryCount() < int64_t(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            const QByteArray bytes = noise(20000, uint32_t(i + 1));
            std::string data;
            if (zip.ReadEntry(names[i], data) == code::Success)
                QCOMPARE(QByteArray::fromStdString(data), bytes);
            else
                QCOMPARE(readFile(base + names[i]), bytes);
        }
    }

    // A fast run's packer empties the run folder as checkpoints cover its files: the files a
    // checkpoint covers go, those packed after it stay until the next one, a file rewritten
    // after its add stays as rewritten, a file to keep stays, and the archive holds every file
    // as it was packed.
    void packedFilesLeaveTheFolderOnceACheckpointCoversThem()
    {
        const std::string dir = folder(), base = dir + "temp/", archive = dir + "run.zip";
        std::vector<std::pair<std::string, QByteArray>> files;
        for (int i = 0; i < 300; ++i) {
            const std::string name =
                "127.0.0.1/" + std::string(i % 2 ? "img/" : "") + std::to_string(1000 + i) + ".htm";
            files.emplace_back(name, QByteArray("<p>").repeated(100 + i));
            writeFile(base + name, files.back().second);
        }
        Reported r;
        auto p = packer(archive, base, r, true);
        // The first is a page the run reads again at its end: it stays.
        for (const auto &[name, bytes] : files)
            p->Push({base + name, std::string(), name == files.front().first});
        // A link in the run folder: its target's bytes are packed, and neither the link nor
        // the file it names leaves.
        const std::string outside = dir + "outside.htm", link = base + "127.0.0.1/link.htm";
        writeFile(outside, "outside");
        QVERIFY(::symlink(outside.c_str(), link.c_str()) == 0);
        p->Push({link, std::string(), false});
        QVERIFY(QTest::qWaitFor([&] { return p->Idle(); }, 30000));
        // The 250th add made a checkpoint; the 50 files after it wait for the idle one.
        const std::string rewritten = base + files.back().first;
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(q(base + files[249].first)), 10000);
        QCOMPARE(readFile(base + files.front().first), files.front().second);
        for (size_t k = 1; k < 250; ++k)
            QVERIFY2(!QFileInfo::exists(q(base + files[k].first)), files[k].first.c_str());
        QVERIFY(QFileInfo::exists(q(rewritten)));
        writeFile(rewritten + ".new", "rewritten");
        QVERIFY(::rename((rewritten + ".new").c_str(), rewritten.c_str()) == 0);
        // Files leave in the order they were packed: the last of them gone, all are.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(q(base + files[files.size() - 2].first)), 10000);
        for (size_t k = 250; k + 1 < files.size(); ++k)
            QVERIFY2(!QFileInfo::exists(q(base + files[k].first)), files[k].first.c_str());
        // What a packed file leaves behind until the run folder goes holds none of its bytes.
        for (size_t k = 1; k + 1 < files.size(); ++k)
            QCOMPARE(QFileInfo(q(base + files[k].first + mv::TaskZipPacker::RemovingSuffix)).size(), 0);
        QCOMPARE(readFile(rewritten), QByteArray("rewritten"));
        QVERIFY(!QFileInfo::exists(q(rewritten + mv::TaskZipPacker::RemovingSuffix)));
        QVERIFY(QFileInfo(q(link)).isSymLink());
        QCOMPARE(readFile(outside), QByteArray("outside"));
        p->Finish();
        QCOMPARE(r.done.size(), files.size() + 1);
        QVERIFY(unzipTestPasses(archive));
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        std::string linked;
        QCOMPARE(zip.ReadEntry("127.0.0.1/link.htm", linked), code::Success);
        QCOMPARE(linked, std::string("outside"));
        for (const auto &[name, bytes] : files) {
            std::string data;
            QCOMPARE(zip.ReadEntry(name, data), code::Success);
            QCOMPARE(QByteArray::fromStdString(data), bytes);
        }
        std::string none;
        QCOMPARE(zip.ReadEntry("127.0.0.1/none.htm", none), code::NotFound);
    }

    // Without removal (paced mode) every packed file stays where it is.
    void withoutRemovalTheFilesStay()
    {
        const std::string dir = folder(), base = dir + "temp/", archive = dir + "run.zip";
        for (int i = 0; i < 300; ++i)
            writeFile(base + std::to_string(i) + ".htm", "x");
        Reported r;
        auto p = packer(archive, base, r);
        for (int i = 0; i < 300; ++i)
            p->Push({base + std::to_string(i) + ".htm", std::string()});
        QVERIFY(QTest::qWaitFor([&] { return p->Idle(); }, 30000));
        QTest::qWait(100);
        p->Finish();
        for (int i = 0; i < 300; ++i)
            QVERIFY(QFileInfo::exists(q(base + std::to_string(i) + ".htm")));
    }

    // Closing for good after a few entries were replaced writes the directory again without
    // them, in place: every name once with its newer data, other tools read the archive, and
    // a repair after the newer entry was cut short never brings the older file back.
    void fewReplacedEntriesLeaveTheDirectoryInPlace()
    {
        const std::string dir = folder(), base = dir + "temp/", archive = dir + "run.zip";
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.BaseDirectory = base;
        zip.KeepWriterOpen = true;
        for (int i = 0; i < 20; ++i) {
            writeFile(base + std::to_string(i) + ".htm", noise(4000, uint32_t(i)));
            zip.FilesToProcess = {std::to_string(i) + ".htm"};
            QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        }
        zip.Flush();
        const qint64 before = QFileInfo(q(archive)).size();
        writeFile(base + "3.htm", "rewritten");
        zip.FilesToProcess = {"3.htm"};
        QCOMPARE(zip.Add(TZipAddMode::AddReplace), code::Success);
        zip.Flush();
        QVERIFY(QFileInfo(q(archive)).size() > before); // the old data stays, unlisted
        QVERIFY(unzipTestPasses(archive));
        QCOMPARE(zipinfoNames(archive).size(), 20);
        std::string data;
        {
            TMVZipComponent reader;
            reader.ZipFileName = archive;
            QCOMPARE(reader.ReadEntry("3.htm", data), code::Success);
            QCOMPARE(data, std::string("rewritten"));
            QCOMPARE(reader.ReadEntry("4.htm", data), code::Success);
            QCOMPARE(QByteArray::fromStdString(data), noise(4000, 4));
        }
        // A kill that cut the newer entry short, with no directory.
        const QByteArray whole = readFile(archive);
        writeFile(archive, whole.left(whole.indexOf(QByteArray("PK\x01\x02", 4)) - 4));
        TMVZipComponent repair;
        repair.ZipFileName = archive;
        QCOMPARE(repair.Repair(), code::Success);
        QVERIFY(!repair.HasEntry("3.htm"));
        QCOMPARE(repair.EntryCount(), int64_t(19));
        QCOMPARE(repair.ReadEntry("19.htm", data), code::Success);
        QCOMPARE(QByteArray::fromStdString(data), noise(4000, 19));
    }
};

MOVREL_TEST_MAIN(TestZipPacker)
#include "tst_zippacker.moc"
