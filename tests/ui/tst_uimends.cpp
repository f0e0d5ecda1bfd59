// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <set>
#include <thread>

#include <QTimer>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/ui/UiTest.h"
#include "ui/MVMain.h"
#include "platform/MainThread.h"
#include "ui/MVScheduler.h"
#include "ui/MVDownloader.h"
#include "ui/MVStatus.h"
#include "ui/MVSingleInstance.h"
#include "ui/MVZip.h"

namespace
{

void writeProfile(const std::string &name, int depth = 0)
{
    mv::IniFile ini(App().ProfilesFolder + name + ".mvp");
    ini.writeString("Profile", "Profile Name", name);
    ini.writeInteger("Profile", "Depth", depth);
    QVERIFY(ini.save().ok());
}

QString rowText(TFormMovrel &w, int row, int column)
{
    QTreeWidgetItem *item = w.Scheduler()->ItemAt(row);
    return item ? item->text(column) : QString();
}

int rowCount(TFormMovrel &w)
{
    return w.Scheduler()->lvTasks->topLevelItemCount();
}

QAction *menuAction(TFormMovrel &w, const char *menu, const char *name)
{
    for (QAction *a : w.menuBar()->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String(menu))
            for (QAction *item : a->menu()->actions())
                if (item->objectName() == QLatin1String(name))
                    return item;
    return nullptr;
}

// The contrast ratio of two colours, as the accessibility guidelines measure it.
double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Faults of the main window found in use: each test shows one.
class TestMainWindowMends : public QObject
{
    Q_OBJECT

    std::unique_ptr<mv::test::ModalAnswerer> m_modal;
    std::unique_ptr<mv::test::TestHttpServer> m_server;
    std::vector<std::string> m_scratch;

    static void go(TFormMovrel &w, const QString &address, bool intranet, const QString &profile = QStringLiteral("Site"))
    {
        (intranet ? w.btnIntranetMode : w.btnMovrelMode)->click();
        w.FillProfiles();
        w.cmbProfile->setCurrentIndex(w.cmbProfile->findText(profile));
        w.cmbURL->setEditText(address);
        w.btnGOClick();
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<mv::test::TestHttpServer>();
        m_server->serveFolder("/", std::string(MOVREL_SOURCE_ASSETS) + "/sample-site/");
    }
    void cleanupTestCase() { m_server.reset(); }

    void init()
    {
        mv::test::home().renew();
        ResetApp();
        App().SetFastMode(true);
        writeProfile("Site");
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
    }
    void cleanup() { m_modal.reset(); }

    void secondStartWithAnArchiveLeavesTheWindowRunning()
    {
        const std::string archive = mv::test::home().path() + "incoming/handed.zip";
        mv::test::zip::writeRawArchive(archive, {mv::test::zip::RawEntry("index.htm", QByteArrayLiteral("<p>x</p>"))});
        TFormMovrel w;
        QVERIFY(w.BecomeSingleInstance());
        w.show();
        for (int k = 0; k < 3; ++k) {
            QProcess second;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            second.setProcessEnvironment(env);
            second.start(QStringLiteral(MOVREL_GUI_PATH), {QString::fromStdString(archive)});
            QVERIFY(second.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
            QCOMPARE(second.exitCode(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(w.Zip()->ArchiveSelected(), 10000);
            // The window goes on taking events after the socket that brought the file is gone.
            QTest::qWait(200);
        }
        QVERIFY(w.isVisible());
    }

    void handOverSocketMayCloseWhileAParameterIsHandled()
    {
        // Opening what a later start handed over pumps events (an archive's listing does): the
        // later start has ended by then, and its socket is closed and released meanwhile.
        mv::SingleInstance instance;
        QVERIFY(instance.Listen());
        QStringList received;
        std::thread client;
        bool handed = false;
        connect(&instance, &mv::SingleInstance::parameterReceived, this, [&](const QString &p) {
            received << p;
            if (client.joinable())
                client.join();
            for (int k = 0; k < 5; ++k) {
                mv::ProcessMessages();
                QTest::qSleep(20);
            }
            // Whatever was released meanwhile is handed out again at once, as a busy program
            // would: memory still in use by the caller shows as a crash, not as luck.
            for (size_t size = 16; size <= 4096; size += 8)
                for (int k = 0; k < 4; ++k) {
                    m_scratch.emplace_back(size, char(0x5a));
                }
        });
        client = std::thread([&handed] { handed = mv::SingleInstance::HandOver({QStringLiteral("a.zip"), QStringLiteral("b.mvt")}); });
        QTRY_COMPARE(received.size(), 2);
        if (client.joinable())
            client.join();
        QVERIFY(handed);
        QCOMPARE(received, (QStringList{QStringLiteral("a.zip"), QStringLiteral("b.mvt")}));
        // The program goes on taking events.
        QTest::qWait(100);
    }

    void runFailingAtItsStartPageSaysWhy_data()
    {
        QTest::addColumn<bool>("intranet");
        QTest::newRow("Movrel mode") << false;
        QTest::newRow("intranet mode") << true;
    }
    void runFailingAtItsStartPageSaysWhy()
    {
        QFETCH(bool, intranet);
        TFormMovrel w;
        w.show();
        // Nothing listens on port 1: the connection is refused.
        go(w, QStringLiteral("http://127.0.0.1:1/dead/"), intranet);
        QCOMPARE(rowCount(w), 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowText(w, 0, 2).startsWith(QStringLiteral("Incomplete")), 60000);
        TMVTask *task = w.TaskList().TaskAt(0);
        QCOMPARE(task->Status, TaskStatus::Incomplete);
        QVERIFY(!task->LastError.empty());
        QVERIFY2(rowText(w, 0, 2).contains(QString::fromStdString(task->LastError)), qPrintable(rowText(w, 0, 2)));
        QCOMPARE(w.Status()->lblStatus->text(), QString::fromStdString(task->LastError));
        QVERIFY(!m_modal->saw(QStringLiteral("Movrel Task Completed.")));
        QVERIFY(!mv::fileExists(App().GetDownloadsFolder() + "127_0.zip"));
        // The reason stays with the task file.
        TMVTask reread;
        reread.FileName = task->FileName;
        reread.Load();
        QCOMPARE(reread.LastError, task->LastError);
    }

    void packingKeepsUpWithTheDownload()
    {
        // The screen's pace, and every file zipped only once the download is complete: all of
        // them wait at that moment.
        App().SetFastMode(false);
        WriteSetting(SettingsKey, "Zip Last", true);
        writeProfile("Deep", -1);
        TFormMovrel w;
        w.show();
        go(w, QString::fromStdString("http://127.0.0.1:" + std::to_string(m_server->port()) + "/"), false, QStringLiteral("Deep"));
        QCOMPARE(rowCount(w), 1);
        TMVTask *task = w.TaskList().TaskAt(0);
        std::set<size_t> waiting; // the numbers of files seen waiting after the download completed
        bool toldZipping = false;
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&] {
            if (task->Status != TaskStatus::DownloadComplete)
                return;
            waiting.insert(task->ZipList.size());
            toldZipping = toldZipping || w.Status()->lblStatus->text().startsWith(QStringLiteral("Zipping "));
        });
        sample.start(2);
        QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 120000);
        QCOMPARE(task->Status, TaskStatus::Zipped);
        QVERIFY2(task->PagesSaved + task->ResourcesSaved >= 4, qPrintable(QString::number(task->PagesSaved + task->ResourcesSaved)));
        // Handed to the packer in one go, not one file a second.
        // Handed to the packer in one go (a page the parser finishes may follow), not one file a
        // tick: at the screen's pace that would show every count from all of them down to one.
        QStringList seen;
        for (size_t n : waiting)
            seen << QString::number(n);
        const size_t files = size_t(task->PagesSaved + task->ResourcesSaved);
        QVERIFY2(*waiting.rbegin() >= files / 2, qPrintable(seen.join(QLatin1Char(' '))));
        QVERIFY2(waiting.size() <= 4, qPrintable(seen.join(QLatin1Char(' '))));
        QVERIFY(toldZipping);
        QVERIFY2(mv::test::zip::unzipTestPasses(task->Destination), task->Destination.c_str());
    }

    void gaugesHeaderAndColumnsAreReadable()
    {
        TFormMovrel w;
        w.resize(1000, 700);
        w.show();
        // A full gauge is its chunk colour under its white figures.
        for (QProgressBar *bar : {w.Status()->gaugePages, w.Status()->gaugeRes, w.Status()->gaugeErrors}) {
            bar->setRange(0, 10);
            bar->setValue(10);
            bar->setFormat(QString());
            const QImage image = bar->grab().toImage();
            const QColor chunk = image.pixelColor(image.width() / 2, image.height() / 2);
            QVERIFY2(contrast(chunk, Qt::white) >= 4.5, qPrintable(bar->objectName() + QLatin1Char(' ') + chunk.name()));
        }
        // The Connections header is one line of captions high.
        w.ShowPage(TFormMovrel::Page::Sockets);
        QHeaderView *header = w.Downloader()->HeaderControl1;
        QTRY_VERIFY(header->isVisible());
        QVERIFY2(header->height() <= header->fontMetrics().height() * 2 + 8, qPrintable(QString::number(header->height())));

        // The task list's columns show whole dates.
        TMVTask task;
        task.FileName = App().TasksFolder + "General/dated.mvt";
        task.Name = "dated";
        task.URL = "http://127.0.0.1:1/dated/";
        task.Destination = App().GetDownloadsFolder() + "dated.zip";
        task.LastRun = TDateTime::EncodeDate(2026, 12, 28) + TDateTime::EncodeTime(23, 58, 59);
        task.NextRun = TDateTime::EncodeDate(2026, 12, 29) + TDateTime::EncodeTime(23, 58, 59);
        QVERIFY(task.Save().ok());
        w.TaskList().cmbCategoryChange("General");
        QTRY_COMPARE(rowCount(w), 1);
        QTreeWidget *list = w.Scheduler()->lvTasks;
        for (int c : {4, 5, 2, 9}) {
            const QString text = list->topLevelItem(0)->text(c);
            QVERIFY2(list->columnWidth(c) >= list->fontMetrics().horizontalAdvance(text) + 8,
                     qPrintable(QStringLiteral("%1: %2 for \"%3\"").arg(c).arg(list->columnWidth(c)).arg(text)));
        }
    }

    void firstRunOffersTheMachinesProxy()
    {
        mv::test::home().renew();
        ResetApp();
        qputenv("http_proxy", "http://proxy.example.net:3128/");
        QString opened;
        m_modal->onDialog([&opened](QDialog *d) {
            opened = d->windowTitle();
            d->reject();
        });
        {
            TFormMovrel w;
            w.show();
            QTRY_COMPARE(opened, QStringLiteral("Movrel Options"));
        }
        // Later starts do not ask again.
        opened.clear();
        m_modal->onDialog([&opened](QDialog *d) {
            opened = d->windowTitle();
            d->reject();
        });
        {
            TFormMovrel w;
            w.show();
            QTest::qWait(100);
        }
        qunsetenv("http_proxy");
        QCOMPARE(opened, QString());
    }

    void enterInTheAddressBoxStartsTheTask_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterInTheAddressBoxStartsTheTask()
    {
        QFETCH(int, key);
        TFormMovrel w;
        w.show();
        w.FillProfiles();
        w.cmbProfile->setCurrentIndex(w.cmbProfile->findText(QStringLiteral("Site")));
        w.cmbURL->setEditText(QStringLiteral("http://127.0.0.1:1/enter/"));
        // A key pressed in the address box goes to the box, which hands it to its edit.
        QTest::keyClick(w.cmbURL, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_COMPARE(rowCount(w), 1);
        QVERIFY(m_modal->texts.isEmpty());
    }

    void cutAndCopyFromTheMenuWorkInTheAddressBox()
    {
        TFormMovrel w;
        w.show();
        QApplication::setActiveWindow(&w);
        w.cmbURL->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == w.cmbURL || QApplication::focusWidget() == w.cmbURL->lineEdit());
        w.cmbURL->setEditText(QStringLiteral("http://127.0.0.1:1/copy/"));
        w.cmbURL->lineEdit()->selectAll();
        QApplication::clipboard()->clear();
        QAction *copy = menuAction(w, "miEdit", "miCopy");
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:1/copy/"));
        w.cmbURL->lineEdit()->selectAll();
        menuAction(w, "miEdit", "miCut")->trigger();
        QCOMPARE(w.cmbURL->currentText(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:1/copy/"));
    }

    void typedSchemeIsNotCompletedToARecentAddress()
    {
        TFormMovrel w;
        w.show();
        w.RecentURLs().Add("http://127.0.0.1:1/recent/");
        w.FillProfiles();
        w.cmbProfile->setCurrentIndex(w.cmbProfile->findText(QStringLiteral("Site")));
        // The recent addresses come into the box at activation.
        QApplication::setActiveWindow(&w);
        QTRY_COMPARE(w.cmbURL->count(), 1);
        w.cmbURL->setFocus();
        QTRY_VERIFY(w.cmbURL->lineEdit()->hasFocus());
        w.cmbURL->lineEdit()->clear();
        QTest::keyClicks(w.cmbURL, QStringLiteral("http://"));
        QCOMPARE(w.cmbURL->currentText(), QStringLiteral("http://"));
        w.btnGOClick();
        QCOMPARE(rowCount(w), 0);
        QCOMPARE(m_modal->texts, QStringList{QStringLiteral("Invalid URL.")});
    }
};

MOVREL_TEST_MAIN(TestMainWindowMends)
#include "tst_uimends.moc"
