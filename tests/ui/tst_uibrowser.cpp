// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The integrated browser on the Browse page: an offline copy shown from disk, Back and Forward
// following the view's history, the address box, what the page shows for the Personal Intranet
// tree, an archive (unpacked once) and the Downloads folder, the release notes, the home form;
// and the pages where there is no web view.
#define MOVREL_TEST_WEBVIEW
#include <QDesktopServices>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "core/MVClasses.h"
#include "core/MVURL.h"
#include "scheduling/MVScheduler.h"
#include "tests/fixtures/TestHttpServer.h"
#include "platform/MVFiles.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/Browser.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVHome.h"
#include "ui/MVMain.h"
#include "ui/MVScheduler.h"
#include "ui/MVStatus.h"
#include "ui/MVZip.h"

using namespace mv::test::zip;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

namespace
{

constexpr int Slow = 30000; // the first page starts Chromium's helper processes

// A copied site as the engine leaves it on disk: pages linking each other by relative links,
// a folder with its index, a folder without one, and a picture.
void writeSite(const std::string &root)
{
    writeFile(root + "site/index.htm",
              "<html><head><title>Site Home</title></head><body style=\"background:#00ff00\">"
              "<a href=\"page2.htm\">Page two</a> <a href=\"sub/index.htm\">Sub</a></body></html>");
    writeFile(root + "site/page2.htm",
              "<html><head><title>Page Two</title></head><body><a href=\"index.htm\">home</a></body></html>");
    writeFile(root + "site/sub/index.htm", "<html><head><title>Sub Index</title></head><body>sub</body></html>");
    writeFile(root + "site/bare/notes.txt", "plain");
}

QString path(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

// Takes the addresses given to the default browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;
    Q_INVOKABLE void open(const QUrl &url) { urls << url; }
};

class TestBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<mv::test::ModalAnswerer> m_modal;
    std::string m_intranet;

    std::unique_ptr<TFormMovrel> window()
    {
        auto w = std::make_unique<TFormMovrel>();
        w->show();
        QApplication::setActiveWindow(w.get());
        [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
        return w;
    }

    // The path of the page the browser shows, once it has loaded.
    static QString shown(TFormBrowser *b)
    {
        return b->CurrentAddress().toLocalFile();
    }

    QModelIndex shellIndex(TFormMovrel &w, const std::string &p)
    {
        auto *model = static_cast<QFileSystemModel *>(w.tvShell->model());
        return model->index(path(p));
    }

private slots:
    void initTestCase()
    {
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
        FirstRunSetup();
        // The program starts on its Tasks page here: the home page lies on the network.
        App().TaskScreenFirst = true;
        m_intranet = App().GetIntranetFolder();
        writeSite(m_intranet);
        QVERIFY2(mv::WebViewAvailable(), "the web view's helper program is installed by tools/install-deps.sh");
    }

    // The intranet tree lists the Local Intranet Folder; a selection in it is shown: a page,
    // a folder's index page, a folder without one as its listing. Back and Forward follow the
    // view's history and go where it says; Home goes to where the view began.
    void intranetTreeAndHistory()
    {
        auto w = window();
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Tasks);
        QVERIFY(!w->Browser()); // made on first use
        w->pcZips->setCurrentWidget(w->tvShell);
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Browse);
        QCOMPARE(w->lblView->text(), QStringLiteral(" Browse - Personal Web"));
        auto *model = static_cast<QFileSystemModel *>(w->tvShell->model());
        QCOMPARE(QDir(model->filePath(w->tvShell->rootIndex())), QDir(path(m_intranet)));
        // The tree, focused, takes its first row: the folder of the copied site, shown soon.
        QVERIFY(w->Browser());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(shown(w->Browser())), QFileInfo(path(m_intranet + "site/index.htm")), Slow);
        // The tree lists what the folder holds.
        const QModelIndex site = shellIndex(*w, m_intranet + "site");
        w->tvShell->expand(site);
        QTRY_COMPARE(model->rowCount(site), 4);
        QStringList names;
        for (int r = 0; r < model->rowCount(site); ++r)
            names << model->index(r, 0, site).data().toString();
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("bare"), QStringLiteral("index.htm"), QStringLiteral("page2.htm"), QStringLiteral("sub")}));

        // A folder with an index page shows that page, offline, drawn by the view.
        w->tvShell->setCurrentIndex(site);
        TFormBrowser *b = w->Browser();
        QVERIFY(b);
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Site Home"), Slow);
        QCOMPARE(QFileInfo(shown(b)), QFileInfo(path(m_intranet + "site/index.htm")));
        QTRY_COMPARE(w->Status()->StatusText(), QStringLiteral("Done"));
        QVERIFY(!b->btnBrowserStop->isEnabled());
        QVERIFY(!b->btnBrowserBack->isEnabled());
        QVERIFY(!b->btnBrowserForward->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(b->WebBrowser()->grab().toImage().pixelColor(200, 100) == QColor(0, 255, 0), 10000);

        // A page selected in the tree; then a folder without an index shows its listing.
        w->tvShell->setCurrentIndex(shellIndex(*w, m_intranet + "site/page2.htm"));
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Page Two"), Slow);
        QTRY_VERIFY(b->btnBrowserBack->isEnabled());
        QVERIFY(!b->btnBrowserForward->isEnabled());
        w->tvShell->setCurrentIndex(shellIndex(*w, m_intranet + "site/bare"));
        QTRY_VERIFY_WITH_TIMEOUT(b->WebBrowser()->title().startsWith(QStringLiteral("Index of")), Slow);
        QVERIFY(b->CurrentAddress().toLocalFile().endsWith(QStringLiteral("/site/bare/")));

        // Back twice, Forward once: the buttons say what the history allows at each step.
        QWebEngineHistory *history = b->WebBrowser()->history();
        b->btnBrowserBack->click();
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Page Two"), Slow);
        QTRY_VERIFY(b->btnBrowserForward->isEnabled());
        QVERIFY(b->btnBrowserBack->isEnabled());
        b->btnBrowserBack->click();
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Site Home"), Slow);
        QTRY_VERIFY(!b->btnBrowserBack->isEnabled());
        QVERIFY(b->btnBrowserForward->isEnabled());
        QCOMPARE(history->canGoBack(), false);
        b->btnBrowserForward->click();
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Page Two"), Slow);
        QTRY_COMPARE(b->btnBrowserBack->isEnabled(), history->canGoBack());
        QCOMPARE(b->btnBrowserForward->isEnabled(), history->canGoForward());
        QVERIFY(b->btnBrowserBack->isEnabled() && b->btnBrowserForward->isEnabled());
        // Home: where the view began.
        b->btnBrowserHome->click();
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Site Home"), Slow);
        QTRY_VERIFY(!b->btnBrowserBack->isEnabled());

        // A link followed in the page itself counts in the history as well.
        QSignalSpy ended(b, &TFormBrowser::loadEnded);
        b->WebBrowser()->page()->runJavaScript(QStringLiteral("document.links[1].click()"));
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Sub Index"), Slow);
        QTRY_VERIFY(b->btnBrowserBack->isEnabled());
        QVERIFY(!b->btnBrowserForward->isEnabled());
        QTRY_VERIFY(!ended.isEmpty());
        QCOMPARE(ended.last().at(0).toBool(), true);

        // The address box: Enter opens what it holds, and the main window's address row
        // does not see the key (no task is made of it).
        b->cmbBrowserURL->setFocus();
        b->cmbBrowserURL->setEditText(path(m_intranet + "site/page2.htm"));
        QTest::keyClick(b->cmbBrowserURL->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Page Two"), Slow);
        QVERIFY(w->TaskList().Rows().empty());
        QCOMPARE(b->cmbBrowserURL->currentText(), QDir::toNativeSeparators(path(m_intranet + "site/page2.htm")));
        // Refresh loads the page again.
        ended.clear();
        b->btnBrowserRefresh->click();
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), Slow);
        QCOMPARE(b->WebBrowser()->title(), QStringLiteral("Page Two"));

        // The Browse link a second time hides the left pane (wide view), a third shows it.
        auto *link = w->findChild<QLabel *>(QStringLiteral("lnkBrowse"));
        QVERIFY(link);
        QCOMPARE(link->toolTip(), QStringLiteral("Click twice to toggle wide-view"));
        QVERIFY(w->pcZips->isVisible());
        emit link->linkActivated(QStringLiteral("#"));
        QVERIFY(!w->pcZips->isVisible());
        emit link->linkActivated(QStringLiteral("#"));
        QVERIFY(w->pcZips->isVisible());
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Browse);
    }

    // An archive: the selected entry is shown from the Temp folder, into which the whole
    // archive is unpacked the first time and only then; a folder shows its index; the Pages tab
    // shows its selected page; with no archive open the Downloads folder is shown.
    void archiveUnpackedOnce()
    {
        const std::string archive = App().GetDownloadsFolder() + "copied.zip";
        writeRawArchive(archive,
                        {{"h/index.htm", "<html><head><title>Zip Home</title></head><body>z</body></html>"},
                         {"h/two.htm", "<html><head><title>Zip Two</title></head><body>2</body></html>"},
                         {"h/pic.gif", noise(200, 3)}});
        auto w = window();
        // Nothing open: the Downloads folder.
        w->ShowPage(TFormMovrel::Page::Browse);
        QCOMPARE(w->lblView->text(), QStringLiteral(" Browse - Zip Files"));
        TFormBrowser *b = w->Browser();
        QVERIFY(b);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(shown(b)), QDir(path(App().GetDownloadsFolder())), Slow);

        QVERIFY(w->OpenArchive(archive));
        TFormZip *zip = w->Zip();
        w->ShowPage(TFormMovrel::Page::Browse);
        QCOMPARE(w->pcZips->currentWidget(), zip->tvZip);
        const std::string temp = App().GetTempFolder();
        QTreeWidgetItem *root = zip->tvZip->topLevelItem(0);
        QTreeWidgetItem *folder = root->child(0);
        QVERIFY(folder);
        QTreeWidgetItem *two = nullptr;
        for (int c = 0; c < folder->childCount(); ++c)
            if (folder->child(c)->text(0).startsWith(QStringLiteral("two.htm")))
                two = folder->child(c);
        QVERIFY(two);
        zip->tvZip->setFocus();
        zip->tvZip->setCurrentItem(two);
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Zip Two"), Slow);
        QCOMPARE(QFileInfo(shown(b)), QFileInfo(path(temp + "h/two.htm")));
        QVERIFY(mv::fileExists(temp + "h/index.htm"));
        QVERIFY(mv::fileExists(temp + "h/pic.gif"));
        // Unpacked once: a file taken away from the Temp folder does not come back.
        QVERIFY(QFile::remove(path(temp + "h/pic.gif")));
        zip->tvZip->setCurrentItem(folder);
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Zip Home"), Slow);
        QVERIFY(!mv::fileExists(temp + "h/pic.gif"));

        // The Pages tab: its selected page.
        w->pcZips->setCurrentWidget(zip->tvPages);
        QTRY_VERIFY(zip->tvPages->topLevelItemCount() == 2);
        QTreeWidgetItem *page = nullptr;
        for (int r = 0; r < zip->tvPages->topLevelItemCount(); ++r)
            if (zip->tvPages->topLevelItem(r)->text(0).startsWith(QStringLiteral("two.htm")))
                page = zip->tvPages->topLevelItem(r);
        QVERIFY(page);
        zip->tvPages->setCurrentItem(page);
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Zip Two"), Slow);
        QVERIFY(!mv::fileExists(temp + "h/pic.gif"));
    }

    // Task > Browse > Integrated Browser: offline an intranet copy is selected in the intranet
    // tree and shown; a Movrel-mode copy is unpacked from its archive and shown; online the
    // site itself is opened (from the test's server).
    void taskBrowseIntegrated()
    {
        TestHttpServer server;
        server.respond("/live/start.htm",
                       HttpResponse::ok("<html><head><title>Live</title></head><body>live</body></html>"));
        auto w = window();
        auto add = [&](const std::string &name, bool intranet, const std::string &destination) {
            auto task = std::make_unique<TMVTask>();
            task->Name = name;
            task->FileName = App().TasksFolder + "General/" + name + ".mvt";
            task->URL = server.url("/live/start.htm");
            task->IntranetMode = intranet;
            task->Destination = destination;
            task->Status = TaskStatus::TaskComplete;
            task->Profile.Name = "Custom";
            TMVTask *t = task.get();
            w->TaskList().AddTask(std::move(task));
            w->TaskList().SelectOnly(t);
            w->Scheduler()->UpdateCommands();
            return t;
        };
        auto trigger = [&](const char *name) {
            auto *a = w->findChild<QAction *>(QLatin1String(name));
            QVERIFY2(a && a->isEnabled(), name);
            a->trigger();
        };

        TMVTask *intranet = add("copied", true, m_intranet);
        const std::string local = TMVTaskList::StartURLLocal(*intranet);
        writeFile(local, "<html><head><title>Copied Start</title></head><body>copy</body></html>");
        trigger("pmiBrowseIntegratedOffline");
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Browse);
        QVERIFY(w->IntranetTabActive());
        QCOMPARE(QFileInfo(w->IntranetSelection()), QFileInfo(path(local)));
        TFormBrowser *b = w->Browser();
        QVERIFY(b);
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Copied Start"), Slow);
        QVERIFY(server.requestsFor("/live/start.htm").empty());

        trigger("pmiBrowseIntegratedOnline");
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Live"), Slow);
        QVERIFY(!server.requestsFor("/live/start.htm").empty());

        // Movrel mode: the archive holds the copy under the page's local name.
        const std::string temp = App().GetTempFolder();
        const std::string archive = App().GetDownloadsFolder() + "zipped.zip";
        TMVTask *zipped = add("zipped", false, archive);
        const std::string page = LocalFilePath(temp, DirectoryURL(zipped->URL), zipped->URL);
        QVERIFY(page.rfind(temp, 0) == 0);
        writeRawArchive(archive, {{page.substr(temp.size()), "<html><head><title>Zipped Start</title></head></html>"}});
        QVERIFY(!mv::fileExists(page));
        w->pcZips->setCurrentWidget(w->Zip()->tvZip);
        trigger("pmiBrowseIntegratedOffline");
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), QStringLiteral("Zipped Start"), Slow);
        QVERIFY(mv::fileExists(page));
        QCOMPARE(w->Zip()->SelectedArchive(), archive);
    }

    // A link to a file the view cannot show hands the file to the desktop's program for it.
    void fileHandedOn()
    {
        writeFile(m_intranet + "files/index.htm",
                  "<html><head><title>Files</title></head><body><a href=\"pack.zip\">pack</a></body></html>");
        writeFile(m_intranet + "files/pack.zip", noise(100, 5));
        TFormBrowser browser;
        browser.resize(400, 300);
        browser.show();
        browser.ShowInBrowser(path(m_intranet + "files"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.WebBrowser()->title(), QStringLiteral("Files"), Slow);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        browser.WebBrowser()->page()->runJavaScript(QStringLiteral("document.links[0].click()"));
        QTRY_VERIFY_WITH_TIMEOUT(!catcher.urls.isEmpty(), Slow);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(QFileInfo(catcher.urls.front().toLocalFile()), QFileInfo(path(m_intranet + "files/pack.zip")));
        QCOMPARE(browser.WebBrowser()->title(), QStringLiteral("Files"));
    }

    // A page process that dies: the form says so, and the next address brings the view back.
    void pageProcessEnds()
    {
        TFormBrowser browser;
        browser.resize(400, 300);
        browser.show();
        browser.ShowInBrowser(path(m_intranet + "site/page2.htm"));
        QTRY_COMPARE_WITH_TIMEOUT(browser.WebBrowser()->title(), QStringLiteral("Page Two"), Slow);
        QVERIFY(!browser.Failed());
        browser.WebBrowser()->load(QUrl(QStringLiteral("chrome://crash")));
        QTRY_VERIFY_WITH_TIMEOUT(browser.Failed(), Slow);
        auto *reason = browser.findChild<QLabel *>(QStringLiteral("lblNoBrowserReason"));
        QVERIFY(reason && reason->isVisible());
        QVERIFY(reason->text().contains(QStringLiteral("page process ended")));
        browser.ShowInBrowser(path(m_intranet + "site/index.htm"));
        QVERIFY(!browser.Failed());
        QTRY_COMPARE_WITH_TIMEOUT(browser.WebBrowser()->title(), QStringLiteral("Site Home"), Slow);
    }

    // Release notes: the Browse page with the program's notes, over what the selection shows.
    void releaseNotes()
    {
        auto w = window();
        auto *notes = w->findChild<QAction *>(QStringLiteral("miReleaseNotes"));
        QVERIFY(notes);
        notes->trigger();
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Browse);
        TFormBrowser *b = w->Browser();
        QVERIFY(b);
        QTRY_VERIFY_WITH_TIMEOUT(shown(b).endsWith(QStringLiteral("/help/Release_Notes.htm")), Slow);
        QTest::qWait(200); // nothing else comes after it
        QVERIFY(shown(b).endsWith(QStringLiteral("/help/Release_Notes.htm")));
    }

    // The home form loads the address it is given, passes link texts on, and reads no cache.
    void homeForm()
    {
        TFormBrowseHome home;
        home.resize(400, 300);
        home.show();
        QSignalSpy ended(&home, &TFormBrowseHome::loadEnded);
        home.ShowHome(QUrl::fromLocalFile(path(m_intranet + "site/index.htm")));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), Slow);
        QCOMPARE(ended.first().at(0).toBool(), true);
        QCOMPARE(home.WebBrowser()->title(), QStringLiteral("Site Home"));
        QCOMPARE(home.WebBrowser()->page()->profile()->httpCacheType(), QWebEngineProfile::NoCache);
    }

    // No web view: the Browse and Home pages say so and why, and everything else works: the
    // window starts on the Home page, the intranet tab still shows the Browse page, Movrel Home
    // opens the maker's page in the default browser.
    void withoutWebView()
    {
        qputenv("MOVREL_NO_WEBVIEW", "1");
        App().TaskScreenFirst = false;
        auto w = window();
        qunsetenv("MOVREL_NO_WEBVIEW");
        App().TaskScreenFirst = true;
        QVERIFY(!w->WebViewAvailable());
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Home);
        QVERIFY(!w->Home());
        auto *homeText = w->tsHome->findChild<QLabel *>(QStringLiteral("lblNoBrowser"));
        QVERIFY(homeText && homeText->isVisible());
        w->pcZips->setCurrentWidget(w->tvShell);
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Browse);
        w->tvShell->setCurrentIndex(shellIndex(*w, m_intranet + "site"));
        QTest::qWait(50);
        QVERIFY(!w->Browser());
        auto *text = w->tsBrowse->findChild<QLabel *>(QStringLiteral("lblNoBrowser"));
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->text(), QLatin1String(mv::NoBrowserText));
        auto *reason = w->tsBrowse->findChild<QLabel *>(QStringLiteral("lblNoBrowserReason"));
        QVERIFY(reason->text().contains(QStringLiteral("MOVREL_NO_WEBVIEW")));

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        emit w->findChild<QLabel *>(QStringLiteral("lnkMovrelHome"))->linkActivated(QStringLiteral("#"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.front().toString(), path(mv::makerPage("")));
        // The rest of the window goes on as before.
        w->ShowPage(TFormMovrel::Page::Tasks);
        QCOMPARE(w->lblView->text(), QStringLiteral(" Tasks"));

        // Without the view's helper program there is no view either, and the reason names it.
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        QString why;
        const bool available = mv::WebViewAvailable(&why);
        qunsetenv("QTWEBENGINEPROCESS_PATH");
        QVERIFY(!available);
        QVERIFY(why.contains(QStringLiteral("/nonexistent/QtWebEngineProcess")));
        QVERIFY(mv::WebViewAvailable(&why));
        QVERIFY(why.isEmpty());
    }

    // Addresses for files and folders, typed or from the trees.
    void addresses()
    {
        const QString site = path(m_intranet + "site");
        QCOMPARE(mv::browseAddress(site), QUrl::fromLocalFile(site + QStringLiteral("/index.htm")));
        QCOMPARE(mv::browseAddress(site + QStringLiteral("/*.*")), QUrl::fromLocalFile(site + QStringLiteral("/index.htm")));
        QCOMPARE(mv::browseAddress(site + QStringLiteral("/bare/*.*")), QUrl::fromLocalFile(site + QStringLiteral("/bare/")));
        QCOMPARE(mv::browseAddress(site + QStringLiteral("/page2.htm")), QUrl::fromLocalFile(site + QStringLiteral("/page2.htm")));
        QCOMPARE(mv::browseAddress(QStringLiteral("http://127.0.0.1:1/x.htm")), QUrl(QStringLiteral("http://127.0.0.1:1/x.htm")));
        QCOMPARE(mv::browseAddress(QStringLiteral("127.0.0.1/x.htm")).scheme(), QStringLiteral("http"));
    }
};

MOVREL_TEST_MAIN(TestBrowser)
#include "tst_uibrowser.moc"
