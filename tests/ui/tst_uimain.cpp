// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <atomic>

#include <QComboBox>
#include <QDesktopServices>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "core/MVClasses.h"
#include "core/MVRunFolders.h"
#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVText.h"
#include "platform/MVIni.h"
#include "platform/MVRegistry.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVScheduler.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/ui/UiTest.h"
#include "ui/MVMain.h"
#include "ui/MVScheduler.h"
#include "ui/MVStatus.h"
#include "ui/MVZip.h"
#include "ui/MVdlgEditTask.h"

#include <unistd.h>

using mv::test::HttpRequest;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

namespace
{

void writeProfile(const std::string &name)
{
    // The file goes into the profiles folder of the current home, so this must run after ResetApp
    // and before a window fills its profile list.
    mv::IniFile ini(App().ProfilesFolder + name + ".mvp");
    ini.writeString("Profile", "Profile Name", name);
    ini.writeInteger("Profile", "Page Location", 1);
    ini.writeInteger("Profile", "Resource Location", 2);
    ini.writeInteger("Profile", "Depth", -1);
    ini.writeBool("Profile", "Use Start Page Title", false);
    // Nothing can be chosen from a profile that was not written. The failure is recorded here,
    // though the test itself goes on.
    QVERIFY(ini.save().ok());
}

// A row that does not exist gives an empty text, so a polling check can wait for a row without
// touching a null item. The tests read columns 0 (name), 2 (state), 6 (pages saved/total), 8
// (errors) and 9 (address).
QString rowText(TFormMovrel &w, int row, int column)
{
    QTreeWidgetItem *item = w.Scheduler()->ItemAt(row);
    return item ? item->text(column) : QString();
}

int rowCount(TFormMovrel &w)
{
    return w.Scheduler()->lvTasks->topLevelItemCount();
}

// Takes the addresses the program opens in the default program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot: QDesktopServices finds it at run time by the name "open". A rename would
    // still compile but catch nothing.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The main window driven as a person drives it: an address typed and GO pressed, the run on
// the status panel and in the task list, stop and resume, refused addresses, the window's
// bounds, and a second start of the program.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<mv::test::ModalAnswerer> m_modal;
    // Tests set it while the server's route handler reads it, hence atomic.
    std::atomic<int> m_delayMs{0};

    std::string siteHost() const { return "127.0.0.1:" + std::to_string(m_server->port()); }

    // Types the address into the address row and presses Enter, as a person would.
    static void typeAddress(TFormMovrel &w, const QString &address, const QString &profile, bool intranet)
    {
        (intranet ? w.btnIntranetMode : w.btnMovrelMode)->click();
        // The profile list is filled after the mode button is clicked, and the choice comes after
        // that, since it is looked up in the filled list.
        w.FillProfiles();
        w.cmbProfile->setCurrentIndex(w.cmbProfile->findText(profile));
        // An unknown name gives index -1, which clears the choice. This check reports it before an
        // address is sent off with the wrong profile.
        QCOMPARE(w.cmbProfile->currentText(), profile);
        // A second call on the same window would otherwise append its address to whatever the row
        // still shows.
        w.cmbURL->lineEdit()->clear();
        QTest::keyClicks(w.cmbURL->lineEdit(), address);
        QTest::keyClick(w.cmbURL->lineEdit(), Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        // One server serves all tests of this class, so its port stays the same; init clears its
        // request list between them.
        m_server = std::make_unique<TestHttpServer>();
        const std::string site = std::string(MOVREL_SOURCE_ASSETS) + "/sample-site/";
        m_server->serveFolder("/", site);
        // Pages of the news folder answer slowly when a test wants time to press Stop.
        m_server->routePrefix("/news/", [this, site](const HttpRequest &req) {
            // The folder ends with "/" and the request path starts with one, so the first
            // character is dropped: "/news/latest.htm" becomes the site folder plus
            // "news/latest.htm".
            HttpResponse r = TestHttpServer::fileResponse(site + req.path.substr(1), req);
            // Read at every request, so a test can slow down the first run and let the resumed one
            // go at full speed.
            r.headDelayMs = m_delayMs;
            return r;
        });
        // Tests that need a task whose start page fails at once use this address.
        m_server->respond("/gone/", HttpResponse::status("404 Not Found"));
    }
    void cleanupTestCase() { m_server.reset(); }

    void init()
    {
        // Home first, then the application's state, then the fast mode and the profile, which
        // belong to that new state.
        mv::test::home().renew();
        ResetApp();
        App().SetFastMode(true);
        writeProfile("Site");
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
        // Tests count requests, so those of an earlier test must not be left in the list.
        m_server->clearRequests();
        m_delayMs = 0;
    }
    void cleanup() { m_modal.reset(); }

    void goCopiesTheSiteWithANamedProfile()
    {
        TFormMovrel w;
        w.show();
        typeAddress(w, QString::fromStdString(siteHost()), QStringLiteral("Site"), true);
        // The run goes on while this check polls, because polling lets the window handle its
        // events. The completion message is the signal that the counters below have settled.
        QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 60000);

        // The address got its scheme and its final "/", and the task its name from the host.
        QCOMPARE(rowCount(w), 1);
        QCOMPARE(rowText(w, 0, 0), QStringLiteral("127_0"));
        QCOMPARE(rowText(w, 0, 9), QString::fromStdString("http://" + siteHost() + "/"));
        // Polled on its own, as the row may show its final state a little after the message.
        QTRY_COMPARE(rowText(w, 0, 2), QStringLiteral("Task Complete"));
        TMVTask *task = w.TaskList().TaskAt(0);
        QVERIFY(task);
        // A lower bound lets the sample site grow. The error count below is exact, so a second
        // dead link in it would fail the test.
        QVERIFY(task->PagesSaved >= 10);
        QCOMPARE(task->PageErrors, int64_t(1)); // missing.htm
        QCOMPARE(rowText(w, 0, 6), QStringLiteral("%1/%2").arg(task->PagesSaved).arg(task->TotalPages));
        QCOMPARE(rowText(w, 0, 8), QString::number(task->PageErrors + task->ResourceErrors));

        // The status panel shows the same counters.
        TFormStatus *status = w.Status();
        QCOMPARE(status->lblTaskName->text(), QStringLiteral("127_0"));
        // QProgressBar fills in "%p" when it paints, so format() still holds it: 12 of 13 pages
        // read "12/13 -> %p%".
        QCOMPARE(status->gaugePages->format(),
                 QStringLiteral("%1/%2 -> %p%").arg(task->PagesSaved).arg(task->TotalPages));
        QCOMPARE(status->gaugePages->value(), int(task->PagesSaved));
        // Whole kilobytes, rounded down: 5000 bytes show as 4.
        QCOMPARE(status->ledTotalBytes->intValue(), int(task->TotalBytes / 1024));
        QVERIFY(status->btnRun->isEnabled());
        // The completion message is the latest one recorded, hence last().
        const QString message = m_modal->texts.last();
        QVERIFY(message.contains(QStringLiteral("Task Name: 127_0")));
        QVERIFY(message.contains(QStringLiteral("    1 not found")));

        // The copy is on disk below the Local Intranet Folder, and the address is remembered.
        const std::string root = mv::includeTrailingPathDelimiter(App().GetIntranetFolder());
        // The folder is named after the host without the port, though the address has one.
        QVERIFY(mv::fileExists(root + "127.0.0.1/index.htm"));
        QVERIFY(mv::fileExists(root + "127.0.0.1/docs/guide/intro.htm"));
        // F0 holds the newest address, and the address row offers it as its first entry. It is
        // stored in its completed form, not as typed.
        QCOMPARE(ReadSetting("Recent URLs", "F0", std::string()), "http://" + siteHost() + "/");
        QCOMPARE(w.cmbURL->itemText(0), QString::fromStdString("http://" + siteHost() + "/"));
    }

    void goInMovrelModeZipsTheSite()
    {
        TFormMovrel w;
        w.show();
        typeAddress(w, QString::fromStdString(siteHost()), QStringLiteral("Site"), false);
        QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 60000);
        // In this mode the task does not rest at "Task Complete": the row ends as "Zipped!" once
        // the archive is made.
        QTRY_COMPARE(rowText(w, 0, 2), QStringLiteral("Zipped!"));
        TMVTask *task = w.TaskList().TaskAt(0);
        QVERIFY(task);
        QCOMPARE(task->Status, TaskStatus::Zipped);
        // Packing the files must leave the page counters of the download as they were.
        QCOMPARE(rowText(w, 0, 6), QStringLiteral("%1/%2").arg(task->PagesSaved).arg(task->TotalPages));
        QCOMPARE(w.Status()->gaugePages->value(), int(task->PagesSaved));

        // Every saved file is in the task's archive, whole, and nothing went to the intranet folder.
        const std::string archive = App().GetDownloadsFolder() + "127_0.zip";
        QCOMPARE(task->Destination, archive);
        QVERIFY(mv::test::zip::unzipTestPasses(archive));
        const QStringList names = mv::test::zip::zipinfoNames(archive);
        QVERIFY(names.contains(QStringLiteral("127.0.0.1/index.htm")));
        QVERIFY(names.contains(QStringLiteral("127.0.0.1/docs/guide/intro.htm")));
        QVERIFY(names.contains(QStringLiteral("127.0.0.1/images/logo.gif")));
        QVERIFY(!mv::fileExists(mv::includeTrailingPathDelimiter(App().GetIntranetFolder()) + "127.0.0.1/index.htm"));

        // The Zip page shows the archive: its entries with their page titles, the list, the pages.
        TFormZip *zip = w.Zip();
        // Polled, because the page may show the archive a little after the task has changed its
        // state.
        QTRY_COMPARE(zip->tvZip->topLevelItemCount(), 1);
        QTreeWidgetItem *root = zip->tvZip->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("127_0.zip"));
        // All entries lie below the host folder, so the tree has that single branch under the
        // archive.
        QCOMPARE(root->childCount(), 1);
        QTreeWidgetItem *site = root->child(0);
        QCOMPARE(site->text(0), QStringLiteral("127.0.0.1"));
        QStringList texts;
        for (int c = 0; c < site->childCount(); ++c)
            texts << site->child(c)->text(0);
        QVERIFY(texts.contains(QStringLiteral("index.htm   (Movrel sample site)")));
        QCOMPARE(zip->Page().Zip.ZipFileName, archive);
        // The flat list has one row for each entry that zipinfo reports. The pages list below is
        // narrower: it shows web pages with their titles and leaves out pictures.
        QCOMPARE(zip->lvZip->topLevelItemCount(), int(names.size()));
        QStringList pages;
        for (int k = 0; k < zip->tvPages->topLevelItemCount(); ++k)
            pages << zip->tvPages->topLevelItem(k)->text(0);
        QVERIFY(pages.contains(QStringLiteral("intro.htm   (Introduction)")));
        QVERIFY(!pages.contains(QStringLiteral("logo.gif")));
    }

    void stopThenResumeContinues()
    {
        // Set before the run starts, so that the news pages hold it up long enough for Stop to be
        // pressed in the middle.
        m_delayMs = 400;
        TFormMovrel w;
        w.show();
        typeAddress(w, QString::fromStdString("http://" + siteHost() + "/"), QStringLiteral("Site"), true);
        // A request for a news page proves that the run is past the start page, which the resume
        // check at the end depends on.
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsFor("/news/latest.htm").empty(), 30000);
        QTRY_VERIFY(w.Status()->btnStop->isEnabled());
        w.Status()->btnStop->click();
        QTRY_COMPARE(rowText(w, 0, 2), QStringLiteral("Download Stopped"));
        // A stopped run must not announce itself as completed. The same message is awaited after
        // the resume, so it must not be in the list yet.
        QVERIFY(!m_modal->saw(QStringLiteral("Movrel Task Completed.")));
        // Counted after the stop. The count must be the same at the end, and more than 0, or the
        // comparison would prove nothing.
        const size_t startPageFetches = m_server->requestsFor("/").size();
        QVERIFY(startPageFetches > 0);

        // Run again: the run dialog asks, offering Resume for an incomplete task.
        m_delayMs = 0;
        QString question;
        // Both start with the opposite of the expected value, and question starts empty, so a
        // dialog that never opened fails the checks below.
        bool resumeChecked = false, recoveryEnabled = true;
        m_modal->onDialog([&](QDialog *d) {
            question = d->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            resumeChecked = d->findChild<QRadioButton *>(QStringLiteral("rbResume"))->isChecked();
            recoveryEnabled = d->findChild<QRadioButton *>(QStringLiteral("rbSmartRecovery"))->isEnabled();
            // Runs with the choice the dialog came up with, as no radio button is touched here.
            d->findChild<QPushButton *>(QStringLiteral("btnRun"))->click();
        });
        // The Run button acts on the current row, so the row is chosen before the button is
        // checked and clicked.
        w.Scheduler()->lvTasks->setCurrentItem(w.Scheduler()->ItemAt(0));
        QVERIFY(w.Scheduler()->btnRun->isEnabled());
        w.Scheduler()->btnRun->click();
        QCOMPARE(question, QStringLiteral("This task was previously run but is incomplete.  Do you want to:"));
        QVERIFY(resumeChecked);
        QVERIFY(!recoveryEnabled);
        QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 60000);
        QTRY_COMPARE(rowText(w, 0, 2), QStringLiteral("Task Complete"));
        // Resume went on from the list: the start page, saved before the stop, was not fetched again.
        QCOMPARE(m_server->requestsFor("/").size(), startPageFetches);
        QVERIFY(w.TaskList().TaskAt(0)->PagesSaved >= 10);
    }

    void closingDuringARunAsksFirst()
    {
        m_delayMs = 400;
        auto w = std::make_unique<TFormMovrel>();
        w->show();
        typeAddress(*w, QString::fromStdString("http://" + siteHost() + "/"), QStringLiteral("Site"), true);
        // The delay keeps the run going long enough to be found running and to be asked about
        // twice.
        QTRY_VERIFY_WITH_TIMEOUT(w->RunControl().Running(), 30000);
        // Queued before close(), since the question opens inside that call.
        m_modal->answer(QMessageBox::No);
        // close() returns false when the window refuses, and the run must then go on undisturbed.
        QVERIFY(!w->close());
        QVERIFY(m_modal->saw(
            QStringLiteral("A Movrel Task is still running.  \nDo you want to abort this task and exit?")));
        QVERIFY(w->RunControl().Running());
        m_modal->answer(QMessageBox::Yes);
        QVERIFY(w->close());
        // Not polled: after the Yes the run must have ended by the time close() returns. The
        // closed window still exists, so its row can be read.
        QVERIFY(!w->RunControl().Running());
        QCOMPARE(rowText(*w, 0, 2), QStringLiteral("Download Stopped"));
    }

    void refusedAddressCreatesNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("profile");
        QTest::newRow("https, named profile") << QStringLiteral("https://127.0.0.1/") << QStringLiteral("Site");
        // With "Custom" the task editor opens and checks the address itself (its own tests).
        QTest::newRow("ftp, named profile") << QStringLiteral("ftp://127.0.0.1/x.gif") << QStringLiteral("Site");
        // Three slashes leave the host between the second and the third empty.
        QTest::newRow("no host") << QStringLiteral("http:///x.htm") << QStringLiteral("Site");
        QTest::newRow("a blank, named profile") << QStringLiteral("htp:/broken url") << QStringLiteral("Site");
        // Port numbers end at 65535.
        QTest::newRow("a bad port") << QStringLiteral("127.0.0.1:99999") << QStringLiteral("Site");
    }
    void refusedAddressCreatesNothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, profile);
        TFormMovrel w;
        w.show();
        typeAddress(w, address, profile, true);
        // Comparing the whole list also shows that no second box followed the refusal.
        QCOMPARE(m_modal->texts, QStringList{QStringLiteral("Invalid URL.")});
        QCOMPARE(rowCount(w), 0);
        // New tasks of the other tests are saved in this folder, so an empty one shows that none
        // was written, beyond the missing row.
        QVERIFY(QDir(QString::fromStdString(App().TasksFolder + "General/"))
                    .entryList({QStringLiteral("*.mvt")}, QDir::Files)
                    .isEmpty());
        // Reading the default back shows that a refused address is not remembered.
        QCOMPARE(ReadSetting("Recent URLs", "F0", std::string("none")), std::string("none"));
    }

    void twoQuickTasksForOneSiteGetDistinctNames()
    {
        TFormMovrel w;
        w.show();
        const QString address = QString::fromStdString("http://" + siteHost() + "/gone/");
        typeAddress(w, address, QStringLiteral("Site"), true);
        // Entered right after the first, without waiting for it. The name "127_0" is taken by
        // then, so the second task becomes "127_0(0)", in the list and as a file.
        typeAddress(w, address, QStringLiteral("Site"), true);
        QCOMPARE(rowCount(w), 2);
        QCOMPARE(rowText(w, 0, 0), QStringLiteral("127_0"));
        QCOMPARE(rowText(w, 1, 0), QStringLiteral("127_0(0)"));
        QVERIFY(mv::fileExists(App().TasksFolder + "General/127_0.mvt"));
        QVERIFY(mv::fileExists(App().TasksFolder + "General/127_0(0).mvt"));
        // Both run, one after the other, and the recent list holds the address once. Their start
        // page is gone: each run ends "Incomplete" and says why.
        QTRY_VERIFY_WITH_TIMEOUT(rowText(w, 1, 2).startsWith(QStringLiteral("Incomplete - The start page")), 60000);
        // Needs no polling: the tasks run one after the other, so the first has ended when the
        // second has.
        QVERIFY(rowText(w, 0, 2).startsWith(QStringLiteral("Incomplete - The start page")));
        QCOMPARE(ReadSetting("Recent URLs", "F0", std::string()), address.toStdString());
        // The same address entered twice moves nothing to F1; reading the default back shows that
        // the key does not exist.
        QCOMPARE(ReadSetting("Recent URLs", "F1", std::string("none")), std::string("none"));
    }

    void boundsSurviveOnlyANormalClose()
    {
        {
            TFormMovrel w;
            w.show();
            QTRY_VERIFY(w.isVisible());
            // Sizes unlike the usual ones, so that finding them again means they were stored. The
            // inner blocks destroy each window, so the next one can take them only from the
            // settings.
            w.setGeometry(40, 50, 700, 520);
            QVERIFY(w.close());
        }
        QCOMPARE(ReadSetting("Settings\\FormMovrel", "Width", std::string()), std::string("700"));
        {
            TFormMovrel w;
            w.show();
            // Polled, as the window system may apply the size after show() has returned.
            QTRY_COMPARE(w.geometry().size(), QSize(700, 520));
            QCOMPARE(w.geometry().topLeft(), QPoint(40, 50));
            // Closing while maximized must keep the normal bounds stored before: the width read
            // below is still 700 and the left edge 40, not those of the screen.
            w.showMaximized();
            QTRY_VERIFY(w.isMaximized());
            QVERIFY(w.close());
        }
        QCOMPARE(ReadSetting("Settings\\FormMovrel", "Width", std::string()), std::string("700"));
        QCOMPARE(ReadSetting("Settings\\FormMovrel", "Left", std::string()), std::string("40"));
    }

    void closingRemovesOnlyIdleRunFolders()
    {
        // The Temp folder set to the data folder itself: closing once deleted the task files.
        const std::string data = mv::programDataFolder();
        // Makes sure the path names the program before the test turns it into the Temp folder that
        // closing tidies up.
        QVERIFY(mv::containsNoCase(data, "movrel"));
        App().SetTempFolder(data);
        // The folder must be accepted unchanged, or the test would no longer cover a Temp folder
        // that holds the data.
        QCOMPARE(App().GetTempFolder(), data);
        TMVTask task;
        task.FileName = App().TasksFolder + "General/Kept.mvt";
        task.Name = "Kept";
        task.URL = "http://" + siteHost() + "/";
        task.Profile.Name = "Custom";
        QVERIFY(task.Save().ok());
        // Stands for a file that belongs to no run; closing must leave it alone.
        QVERIFY(mv::writeFileAtomic(data + "notes.txt", "the user's").ok());
        // An idle run folder (a stopped run's files) goes; one whose task runs elsewhere stays.
        TMVTask idle, running;
        idle.FileName = App().TasksFolder + "General/Idle.mvt";
        running.FileName = App().TasksFolder + "General/Running.mvt";
        // Both run folders are made alike, with one file in each, so the lock taken below is the
        // only difference between them.
        for (TMVTask *t : {&idle, &running}) {
            QVERIFY(mv::makeRunFolder(*t).ok());
            QVERIFY(mv::writeFileAtomic(mv::runFolder(*t) + "page.htm", "x").ok());
        }
        // Keeps the run lock until the end of the test, past the closing of the window; this marks
        // the task as running elsewhere.
        auto held = mv::lockTaskRun(running.FileName);
        QVERIFY(held.ok());
        {
            TFormMovrel w;
            w.show();
            QVERIFY(w.close());
        }
        QVERIFY(mv::fileExists(task.FileName));
        QVERIFY(mv::fileExists(data + "notes.txt"));
        // The folder itself must be gone, not just the page inside it.
        QVERIFY(!mv::directoryExists(mv::runFolder(idle)));
        QVERIFY(mv::fileExists(mv::runFolder(running) + "page.htm"));
    }

    void oneSchedulerPerHome()
    {
        // Another program's scheduler holds the home's lock (as movrel-cli scheduler would).
        auto other = mv::lockScheduler();
        QVERIFY(other.ok());
        {
            TFormMovrel w;
            w.show();
            // The text names the process that holds the lock. Here that is the test's own process,
            // as both locks are taken within it, hence getpid().
            QTRY_VERIFY_WITH_TIMEOUT(w.Status()->StatusText().contains(
                                         QStringLiteral("The scheduler of this home already runs (held by process ")
                                         + QString::number(::getpid()) + QStringLiteral(")")),
                                     10000);
            // Once it has ended, this window's scheduler takes over.
            { auto ended = std::move(other).value(); }
            // Failing to get the lock means that the window has it now. An attempt that succeeds
            // lets go at once, because its result is a temporary, and so does not keep the window
            // out.
            QTRY_VERIFY_WITH_TIMEOUT(!mv::lockScheduler().ok(), 10000);
            QVERIFY(w.close());
        }
        QVERIFY(mv::lockScheduler().ok()); // let go when the window closed
    }

    void browsingAMovrelTaskWithoutItsArchiveAsks()
    {
        TMVTask task;
        // A task saved by hand with an archive path that does not exist. It is written before the
        // window is made, which then lists it as its one row.
        task.FileName = App().TasksFolder + "General/Zipless.mvt";
        task.Name = "Zipless";
        task.URL = "http://" + siteHost() + "/gone/";
        task.Destination = App().GetDownloadsFolder() + "Zipless.zip";
        task.Profile.Name = "Custom";
        task.Profile.FileName = task.FileName;
        QVERIFY(task.Save().ok());
        UrlCatcher catcher;
        // Catches addresses of local files, so no browser is started. It must be in place before
        // the Browse button is clicked.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        TFormMovrel w;
        w.show();
        QCOMPARE(rowCount(w), 1);
        QTreeWidgetItem *item = w.Scheduler()->ItemAt(0);
        w.Scheduler()->lvTasks->setCurrentItem(item);
        m_modal->answer(QMessageBox::No);
        // The Browse button opens the copy offline, as a double click does.
        w.Scheduler()->btnBrowse->click();
        // Done before the checks: a failed one returns at once and would leave the handler
        // pointing to a destroyed catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(m_modal->texts,
                 QStringList{QStringLiteral(
                     "This task has not been run, or its resulting Zip file no longer exists. Run it now?")});
        // No: the local start page below the Temp folder opens all the same; nothing was scheduled.
        QCOMPARE(catcher.urls.size(), qsizetype(1));
        // The page opened must be a local file below the Temp folder, as there is no archive to
        // browse.
        QVERIFY(catcher.urls.front().toLocalFile().startsWith(QString::fromStdString(App().GetTempFolder())));
        QCOMPARE(rowText(w, 0, 2), QStringLiteral("Unscheduled"));
    }

    void secondStartHandsItsTaskFileToTheFirst()
    {
        TFormMovrel w;
        // The first window has to claim its place before the second program starts, or that one
        // would find nobody to hand its file to and stay open.
        QVERIFY(w.BecomeSingleInstance());
        w.show();
        // A task file from elsewhere, as a person double-clicks it.
        const std::string file = mv::test::home().path() + "incoming/Handed.mvt";
        // The folder is made first, since the task is saved into it below.
        mv::forceDirectories(mv::extractFilePath(file));
        {
            TMVTask task;
            task.FileName = file;
            task.Name = "Handed";
            task.URL = "http://" + siteHost() + "/gone/";
            task.IntranetMode = true;
            task.Destination = App().GetIntranetFolder();
            task.Profile.Name = "Custom";
            task.Profile.FileName = file;
            // The block ends the task object here. From now on the file alone carries the task, as
            // it does for the second program.
            QVERIFY(task.Save().ok());
        }
        // The task editor ("Add a Task") takes the file in; the person keeps its name.
        m_modal->onDialog([](QDialog *d) {
            // The cast gives null for another kind of dialog, so an unexpected question fails here
            // instead of being taken for the editor.
            auto *editor = qobject_cast<TdlgEditTask *>(d);
            QVERIFY(editor);
            QCOMPARE(editor->windowTitle(), QStringLiteral("Add a Task"));
            editor->edTaskName->setText(QStringLiteral("Handed"));
            // Pressed once the answerer's turn is over: the editor's questions need their own.
            QTimer::singleShot(0, editor, [editor] { editor->btnOKClick(); });
        });
        QProcess second;
        // The child gets this process's environment, with the platform set to offscreen so that it
        // needs no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(MOVREL_GUI_PATH), {QString::fromStdString(file)});
        // The end is polled below and not awaited with waitForFinished(), which would block this
        // thread: the first window needs its events handled to receive the file and show the
        // editor.
        QVERIFY(second.waitForStarted(10000));
        // The second start ends by itself once the first took the file.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The row appears after the editor has been confirmed, which may be later than the end of
        // the second program.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(w), 1, 10000);
        QCOMPARE(rowText(w, 0, 0), QStringLiteral("Handed"));
        // It runs: its start page is gone, so it ends "Incomplete".
        QTRY_VERIFY_WITH_TIMEOUT(rowText(w, 0, 2).startsWith(QStringLiteral("Incomplete")), 60000);
        // Shows that the server was really asked, so the "Incomplete" comes from a run and not
        // from a refusal beforehand.
        QVERIFY(!m_server->requestsFor("/gone/").empty());
    }
};

// The .moc include below also covers UrlCatcher, the other Q_OBJECT class of this .cpp file.
MOVREL_TEST_MAIN(TestMainWindow)
#include "tst_uimain.moc"
