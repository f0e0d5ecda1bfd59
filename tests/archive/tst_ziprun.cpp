// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <map>

#include <QSignalSpy>

#include "archive/MVZip.h"
#include "archive/MVZipTexts.h"
#include "core/MVRunFolders.h"
#include "core/MVClasses.h"
#include "engine/MVDownloader.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVRunControl.h"
#include "tests/archive/ZipTestSite.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"

#include <unistd.h>

using namespace mv::test::zip;
using mv::test::HttpRequest;
using mv::test::HttpResponse;

namespace
{

std::map<std::string, std::string> commentsOf(const std::string &archive)
{
    TMVZipComponent zip;
    zip.ZipFileName = archive;
    std::map<std::string, std::string> comments;
    zip.OnListing = [&](const TZipFileStats &s) { comments[s.FileName] = s.Comment; };
    zip.List();
    return comments;
}

QStringList namesIn(const QStringList &tree)
{
    QStringList names;
    for (const QString &line : tree)
        names << line.section(QLatin1Char(' '), 0, 0);
    return names;
}

} // namespace

// Runs in Movrel mode: the downloaded site goes into the task's archive, file by file, and the
// archive holds what an intranet copy holds.
class TestZipRun : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};
    std::unique_ptr<SiteServer> m_site;
    QStringList m_reference; // the intranet copy below its destination
    std::string m_temp;

    std::unique_ptr<TMVTask> newTask(const std::string &name, bool intranet, const std::string &url = std::string())
    {
        auto task = std::make_unique<TMVTask>();
        task->Name = name;
        task->FileName = App().TasksFolder + "General/" + name + ".mvt";
        task->URL = url.empty() ? m_site->url("/") : url;
        task->IntranetMode = intranet;
        task->Destination =
            intranet ? mv::test::home().path() + "intranet-" + name + "/" : App().GetDownloadsFolder() + name + ".zip";
        task->Profile.Name = "Custom";
        task->Profile.PageLocation = 1;
        task->Profile.ResourceLocation = 2;
        task->Profile.Depth = -1;
        return task;
    }
    bool run(TMVRunControl &rc, TMVTask *task, RunMode mode, int stopAfterRequests = -1)
    {
        QSignalSpy ended(&rc, &TMVRunControl::runEnded);
        task->RunMode = mode;
        if (!rc.StartRun(task))
            return false;
        if (stopAfterRequests >= 0) {
            const size_t before = m_site->server.requestCount();
            if (!QTest::qWaitFor([&] { return m_site->server.requestCount() >= before + size_t(stopAfterRequests); },
                                 30000))
                return false;
            rc.StopRun(task);
        }
        if (!QTest::qWaitFor([&] { return ended.count() > 0; }, 120000))
            return false;
        return ended.takeFirst().at(1).toBool();
    }
    QStringList extracted(const std::string &archive, const std::string &name)
    {
        const std::string out = mv::test::home().path() + "extracted-" + name + "/";
        QDir(q(out)).removeRecursively();
        TMVZipComponent zip;
        zip.ZipFileName = archive;
        zip.ExtractDirectory = out;
        zip.Overwrite = TZipOverwrite::xowAlways;
        if (zip.Extract() != mv::zipcode::Success)
            return {};
        return treeOf(out);
    }
    void setZipLast(bool on) { WriteSetting(SettingsKey, "Zip Last", on); }
    // A fresh program: the task and its URL list come back from their files; the task object
    // of the run before is gone.
    static void reloadAsAFreshProgram(TMVTask &again, std::unique_ptr<TMVTask> &task)
    {
        again.FileName = task->FileName;
        again.Load();
        task.reset();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<TMVTask *>();
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        FirstRunSetup();
        App().SetFastMode(true);
        m_temp = mv::test::home().path() + "temp/";
        App().SetTempFolder(m_temp);
        m_site = std::make_unique<SiteServer>();
        auto reference = newTask("reference", true);
        TMVRunControl rc;
        QVERIFY(run(rc, reference.get(), RunMode::Rerun));
        m_reference = treeOf(reference->Destination);
        QVERIFY2(m_reference.size() >= 20, qPrintable(m_reference.join(QLatin1Char('\n'))));
    }
    void cleanupTestCase()
    {
        m_site.reset();
        SetUI(nullptr);
    }
    void init()
    {
        m_ui.messages.clear();
        setZipLast(false);
        m_site->setDelay(0);
    }

    void movrelCopyMatchesIntranetCopy_data()
    {
        QTest::addColumn<bool>("zipLast");
        QTest::newRow("zipped as they come") << false;
        QTest::newRow("Zip Last") << true;
    }
    void movrelCopyMatchesIntranetCopy()
    {
        QFETCH(bool, zipLast);
        setZipLast(zipLast);
        // A slow site, so that files are saved while the download goes on.
        m_site->setDelay(20);
        auto task = newTask(zipLast ? "last" : "asTheyCome", false);
        TMVRunControl rc;
        rc.Downloader().SetConnections(2);
        // The status of the task when each file's node appeared (a fast run notes several
        // files at once).
        std::vector<TaskStatus> statusAtAdd;
        size_t noted = 0;
        QMetaObject::Connection watch = connect(&ZipPage(), &TMVZipPage::treeChanged, this, [&] {
            TZipNode *root = ZipPage().RootOf(task->Destination);
            if (ZipPage().ZipBusy != 0 || !ZipPage().TaskZipLock || !root)
                return;
            for (; noted < root->Data->Entries.size(); ++noted)
                statusAtAdd.push_back(task->Status);
        });
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        disconnect(watch);
        QCOMPARE(int(task->Status), int(TaskStatus::Zipped));
        QCOMPARE(m_ui.messages.back().text, TMVRunControl::CompletionText(*task));
        QVERIFY(unzipTestPasses(task->Destination));
        // Exactly the saved files, with their paths below the task's run folder.
        QStringList names = zipinfoNames(task->Destination);
        names.sort();
        QCOMPARE(names, namesIn(m_reference));
        QCOMPARE(extracted(task->Destination, task->Name), m_reference);
        // Files went in while the download ran, unless Zip Last held them back.
        QCOMPARE(int(statusAtAdd.size()), m_reference.size());
        const auto whileDownloading = std::count(statusAtAdd.begin(), statusAtAdd.end(), TaskStatus::Downloading);
        if (zipLast)
            QCOMPARE(whileDownloading, 0);
        else
            QVERIFY(whileDownloading > 0);
        // Every page carries its title as the entry's comment.
        const std::map<std::string, std::string> comments = commentsOf(task->Destination);
        QCOMPARE(comments.at("127.0.0.1/index.htm"), std::string("Movrel sample site"));
        int titled = 0;
        for (size_t k = 0; k < task->UrlList.ItemCount(); ++k) {
            TMVQItem *item = task->UrlList.ItemAt(k);
            if (!item->IsPage() || item->State() != QItemState::Parsed)
                continue;
            LoadFields(item);
            const std::string name = ComputeLocalFile(task.get(), item->URL()).substr(mv::runFolder(*task).size());
            if (!item->Title().empty()) {
                QCOMPARE(comments.at(name), item->Title());
                ++titled;
            }
        }
        QVERIFY(titled >= 10);
    }

    void archiveTakesTheStartPageTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("archiveName");
        QTest::newRow("sample site") << QStringLiteral("Movrel sample site")
                                     << QStringLiteral("Movrel sample site.zip");
        QTest::newRow("invalid characters") << QStringLiteral("A/B: C") << QStringLiteral("A B  C.zip");
        QTest::newRow("character references") << QStringLiteral("Guide &#8212; Tips &amp; Tricks")
                                              << QStringLiteral("Guide \u2014 Tips & Tricks.zip");
    }
    void archiveTakesTheStartPageTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, archiveName);
        mv::test::TestHttpServer own;
        const QByteArray page = "<html><head><title>" + title.toUtf8() + "</title></head><body>x</body></html>";
        own.respond("/titled.htm", HttpResponse::ok(page));
        const bool sample = title == QStringLiteral("Movrel sample site");
        auto task =
            newTask(sample ? "titleSample" : "titleOwn", false, sample ? std::string() : own.url("/titled.htm"));
        task->Profile.UseStartPageTitle = true;
        const std::string first = task->Destination;
        TMVRunControl rc;
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        const std::string expected = App().GetDownloadsFolder() + archiveName.toStdString();
        QCOMPARE(task->Destination, expected);
        QVERIFY(!mv::fileExists(first));
        QVERIFY(unzipTestPasses(expected));
        TMVTask stored;
        stored.FileName = task->FileName;
        stored.Load();
        QCOMPARE(stored.Destination, expected);
        // A second run of the task keeps its name; another task of that title gets "(0)".
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        QCOMPARE(task->Destination, expected);
        // A rename cut short by a kill leaves the archive under both names, its task file
        // naming the old one: the next run takes the title's name again, with no "(0)".
        QCOMPARE(::link(expected.c_str(), first.c_str()), 0);
        task->Destination = first;
        QVERIFY(task->Save().ok());
        QVERIFY(run(rc, task.get(), RunMode::Resume));
        QCOMPARE(task->Destination, expected);
        QVERIFY(!mv::fileExists(first));
        QVERIFY(!mv::fileExists(mv::changeFileExt(expected, "") + "(0).zip"));
        QVERIFY(unzipTestPasses(expected));
        stored.Load();
        QCOMPARE(stored.Destination, expected);
        auto other = newTask(sample ? "titleSample2" : "titleOwn2", false, task->URL);
        other->Profile.UseStartPageTitle = true;
        QVERIFY(run(rc, other.get(), RunMode::Rerun));
        QCOMPARE(other->Destination, mv::changeFileExt(expected, "") + "(0).zip");
    }

    void stoppedRunResumedPacksEverySavedFile_data()
    {
        QTest::addColumn<bool>("tempRemoved");
        QTest::addColumn<bool>("zipLast");
        QTest::newRow("files still in the Temp folder") << false << true;
        QTest::newRow("Temp folder removed meanwhile") << true << true;
        QTest::newRow("stopped while files were being packed") << false << false;
    }
    void stoppedRunResumedPacksEverySavedFile()
    {
        QFETCH(bool, tempRemoved);
        QFETCH(bool, zipLast);
        auto task = newTask(tempRemoved ? "resumeNoTemp" : zipLast ? "resume" : "resumePacking", false);
        {
            // Zip Last holds back every file, so that the stop leaves saved files unpacked;
            // without it the stop meets files on their way into the archive.
            setZipLast(zipLast);
            TMVRunControl rc;
            rc.Downloader().SetConnections(zipLast ? 1 : 4);
            m_site->setDelay(zipLast ? 60 : 5);
            // Fast mode sends one GET per URL: 15 requests are about half of the site.
            QVERIFY(!run(rc, task.get(), RunMode::Rerun, zipLast ? 10 : 15));
            QCOMPARE(int(task->Status), int(TaskStatus::DownloadStopped));
            if (!zipLast) {
                // The stopped run's archive is whole, and holds only whole files.
                QVERIFY(unzipTestPasses(task->Destination));
                QVERIFY(zipinfoNames(task->Destination).size() > 0);
            }
        }
        setZipLast(false);
        m_site->setDelay(0);
        if (tempRemoved)
            QVERIFY(QDir(q(m_temp)).removeRecursively());
        TMVTask again;
        reloadAsAFreshProgram(again, task);
        TMVRunControl rc;
        QVERIFY(run(rc, &again, RunMode::Resume));
        QCOMPARE(int(again.Status), int(TaskStatus::Zipped));
        QVERIFY(unzipTestPasses(again.Destination));
        QCOMPARE(extracted(again.Destination, again.Name), m_reference);
        QCOMPARE(again.PagesSaved - again.PageErrors,
                 int64_t(namesIn(m_reference).filter(QStringLiteral(".htm")).size()));
    }

    // A kill can come after the end-of-run link pass rewrote a page and before the page went
    // into the archive again: the resume packs the page that differs from its entry.
    void pageRewrittenAfterItsPackGoesInAgain()
    {
        auto task = newTask("rewritten", false);
        {
            setZipLast(false);
            TMVRunControl rc;
            rc.Downloader().SetConnections(4);
            m_site->setDelay(5);
            QVERIFY(!run(rc, task.get(), RunMode::Rerun, 15));
        }
        m_site->setDelay(0);
        const std::string folder = mv::runFolder(*task);
        QString page;
        for (const QString &name : zipinfoNames(task->Destination))
            if (name.endsWith(QStringLiteral(".htm")) || name.endsWith(QStringLiteral(".html")))
                if (QFileInfo::exists(q(folder) + name)) {
                    page = name;
                    break;
                }
        QVERIFY2(!page.isEmpty(), "no packed page left in the run folder");
        // As the pass leaves it: nothing more in it for a later pass to mend.
        const QByteArray rewritten = "<!-- rewritten --><HTML><BODY>gone</BODY></HTML>";
        writeFile(folder + page.toStdString(), rewritten);

        TMVTask again;
        reloadAsAFreshProgram(again, task);
        TMVRunControl rc;
        QVERIFY(run(rc, &again, RunMode::Resume));
        QCOMPARE(int(again.Status), int(TaskStatus::Zipped));
        QVERIFY(!extracted(again.Destination, "rewritten").isEmpty());
        QCOMPARE(readFile(mv::test::home().path() + "extracted-rewritten/" + page.toStdString()), rewritten);
    }

    void archiveLeftByAKilledRunIsRepaired()
    {
        auto task = newTask("killed", false);
        TMVRunControl rc;
        QVERIFY(run(rc, task.get(), RunMode::Rerun));
        // As a kill between checkpoints leaves it: no central directory, the last entry cut short.
        const QByteArray whole = readFile(task->Destination);
        const int central = whole.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        writeFile(task->Destination, whole.left(central - 10));
        TMVZipComponent probe;
        probe.ZipFileName = task->Destination;
        QCOMPARE(probe.Check(), mv::zipcode::Corrupted);
        TMVRunControl again;
        QVERIFY(run(again, task.get(), RunMode::Resume));
        QCOMPARE(int(task->Status), int(TaskStatus::Zipped));
        QVERIFY(unzipTestPasses(task->Destination));
        QCOMPARE(extracted(task->Destination, "killed"), m_reference);
    }

    void unwritableArchiveRefusesTheRun()
    {
        // A folder that cannot be made: a file stands where it should be.
        auto task = newTask("noFolder", false);
        writeFile(mv::test::home().path() + "plain-file", "not a folder");
        task->Destination = mv::test::home().path() + "plain-file/site.zip";
        TMVRunControl rc;
        task->RunMode = RunMode::Rerun;
        m_site->server.clearRequests();
        QVERIFY(!rc.StartRun(task.get()));
        QCOMPARE(m_ui.messages.back().text, std::string(mv::texts::ZipNoAccess));
        QCOMPARE(m_site->server.requestCount(), size_t(0));
        QCOMPARE(int(task->Status), int(TaskStatus::DownloadStopped));
    }

    void unreadableArchiveRefusesTheRun()
    {
        auto task = newTask("notAZip", false);
        writeFile(task->Destination, "this is no archive");
        (void)task->Save();
        TMVRunControl rc;
        task->RunMode = RunMode::Rerun;
        m_site->server.clearRequests();
        QVERIFY(!rc.StartRun(task.get()));
        QVERIFY(!rc.Running());
        QCOMPARE(m_ui.messages.size(), size_t(1));
        QCOMPARE(m_ui.messages[0].text, std::string(mv::texts::ZipCorrupted));
        QCOMPARE(readFile(task->Destination), QByteArray("this is no archive"));
        QCOMPARE(int(task->Status), int(TaskStatus::DownloadStopped));
        QCOMPARE(m_site->server.requestCount(), size_t(0));
    }
};

MOVREL_TEST_MAIN(TestZipRun)
#include "tst_ziprun.moc"
