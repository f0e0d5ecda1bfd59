// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#define MOVREL_TEST_WEBVIEW // the Browse page's pictures show pages drawn by the web view
#include <QAbstractScrollArea>
#include <QDirIterator>
#include <QFileSystemModel>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QWebEngineView>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QTabWidget>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/Browser.h"
#include "ui/MVMain.h"
#include "ui/MVZip.h"
#include "ui/MVDropDownComboBox.h"
#include "ui/MVOptions.h"
#include "ui/MVdlgEditFileType.h"
#include "ui/MVdlgEditProfile.h"
#include "ui/MVdlgEditTask.h"
#include "ui/MVdlgEditURLFilter.h"
#include "ui/MVRuleWidgets.h"
#include "ui/MVdlgUserNamePassword.h"

// Each dialog laid out at its opening size: every control shown lies inside the dialog, and the
// layout has the room it asks for. With MOVREL_SHOTS_DIR set, the pictures are written there.
class TestDialogLayouts : public QObject
{
    Q_OBJECT

    void check(QWidget *dialog, const QString &name)
    {
        // The dialog must be on screen before anything is measured: until it is shown its layout
        // may not have run, and isVisible() is false for each child. A failed check returns from
        // this helper alone, so a caller that loops over pages still goes on to the next page and
        // one run can report several of them.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A width or height below minimumSizeHint() means the layout had to squeeze its controls,
        // even if none of them sticks out of the dialog.
        QVERIFY2(dialog->width() >= dialog->minimumSizeHint().width()
                     && dialog->height() >= dialog->minimumSizeHint().height(),
                 qPrintable(name));
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            // Controls on the hidden pages of a tab or stacked widget are not visible and are left
            // for the call that shows their page. Windows of their own, such as popups, are not
            // placed in the dialog's coordinates.
            if (!w->isVisible() || w->isWindow())
                continue;
            // What a scroll area holds may go past its edge: it scrolls.
            bool scrolled = false;
            // The walk starts at the parent, so a scroll area is itself still held to the dialog's
            // edges unless it lies inside another one.
            for (QWidget *p = w->parentWidget(); p && p != dialog; p = p->parentWidget())
                scrolled = scrolled || qobject_cast<QAbstractScrollArea *>(p) != nullptr;
            if (scrolled)
                continue;
            // The position is taken relative to the dialog, however deeply the control is nested.
            // In a dialog 400 pixels wide, a control at x 350 that is 60 wide reaches 410 and
            // fails.
            const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
            QVERIFY2(dialog->rect().contains(r),
                     qPrintable(name + QLatin1Char(' ') + w->objectName() + QLatin1Char(' ')
                                + QString::fromLatin1(w->metaObject()->className())));
        }
        // A scroll box scrolls up and down only: its rules fit its width.
        for (QScrollArea *area : dialog->findChildren<QScrollArea *>())
            if (area->isVisible() && area->widget())
                QVERIFY2(area->widget()->minimumSizeHint().width() <= area->viewport()->width(),
                         qPrintable(name + QLatin1Char(' ') + QString::number(area->widget()->minimumSizeHint().width())
                                    + QLatin1Char('>') + QString::number(area->viewport()->width())));
        // Reached when the checks above have passed, since a failed one returns first; a page with
        // a layout fault leaves no new picture.
        save(dialog, name);
    }

    void save(QWidget *w, const QString &name)
    {
        // The widget is drawn into a pixmap even when no folder is set, so painting is exercised
        // in ordinary runs too.
        const QPixmap picture = w->grab();
        QVERIFY(!picture.isNull());
        // The folder must already exist: saving a pixmap does not create directories, and a failed
        // save fails the test.
        const QString folder = qEnvironmentVariable("MOVREL_SHOTS_DIR");
        if (!folder.isEmpty())
            QVERIFY(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // The main window's Browse page once its browser has drawn the page: the picture holds it.
    void browseShot(TFormMovrel &w, const QString &title, const QString &name)
    {
        TFormBrowser *b = w.Browser();
        QVERIFY(b);
        // The title tells that the expected page has arrived and not the one shown before it.
        // Loading may still go on after that, so the disabled Stop button is awaited as well.
        QTRY_COMPARE_WITH_TIMEOUT(b->WebBrowser()->title(), title, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!b->btnBrowserStop->isEnabled(), 30000);
        // Drawn: the view's picture inside the window's is no longer one plain colour.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The whole window is grabbed and the view's rectangle cut out of it, because the
                // saved picture is one of the window: the page has to be visible there, not just
                // in the view.
                const QImage shot = w.grab().toImage();
                const QPoint at = b->WebBrowser()->mapTo(&w, QPoint(0, 0));
                const QImage view = shot.copy(QRect(at, b->WebBrowser()->size()));
                // Every seventh pixel in both directions is compared with the top left one. A view
                // of 630 by 490 takes at most 90 * 70 = 6300 comparisons instead of 308,700, and
                // the first difference ends the search.
                for (int y = 0; y < view.height(); y += 7)
                    for (int x = 0; x < view.width(); x += 7)
                        if (view.pixel(x, y) != view.pixel(0, 0))
                            return true;
                // Also the answer for a view without any area, as the loops then never run; the
                // wait goes on until its 10 seconds are over.
                return false;
            }(),
            10000);
        QTest::qWait(300); // the pictures of the page are decoded after it has loaded
        save(&w, name);
    }

private slots:
    void initTestCase()
    {
        FirstRunSetup();
        // Written before any dialog is built. smallDialogs() opens the same "Documents" name for
        // editing.
        WriteSetting(FileTypesKey, "Documents", std::string(".pdf;.doc;.txt;"));
    }

    void taskEditorPages()
    {
        // Declared before the dialog and so destroyed after it: the address handed to SetTask()
        // stays valid for as long as the dialog lives.
        TMVTask task;
        task.FileName = App().TasksFolder + "General/example.mvt";
        task.Name = "example";
        task.URL = "http://www.example.com/";
        task.Destination = App().GetDownloadsFolder() + "example.zip";
        task.Profile.Name = "Custom";
        task.Profile.FileTypes = {".htm", ".html", ".gif"};
        task.Profile.IncludeFilters = {"[AL]example"};
        task.Profile.ExcludeFilters = {"[RL].exe", "[PL]cgi-bin"};
        TdlgEditTask dialog;
        dialog.SetTask(&task, QStringLiteral("Create New Task"));
        dialog.show();
        // Opened once, ahead of the loop, so that the file types page is pictured with the first
        // group's entries. The tree needs at least one group here, as topLevelItem(0) is null for
        // an empty tree.
        dialog.FileTypes->tvFileTypes->topLevelItem(0)->setExpanded(true);
        // The names stand in the order of the pages and become the pictures' file names. A new
        // page needs a name here and a higher bound in the loop.
        const char *const names[] = {"start", "saveto", "filetypes", "links", "advanced", "filters", "schedule"};
        for (int page = 0; page < 7; ++page) {
            // The page is changed through the list, as a user would do it, and the comparison
            // proves that the list's rows and the pages keep the same order.
            dialog.ListView1->setCurrentRow(page);
            QCOMPARE(dialog.PageControl1->currentIndex(), page);
            check(&dialog, QStringLiteral("dlgEditTask-") + QLatin1String(names[page]));
        }
    }

    void profileEditor()
    {
        TdlgEditProfile dialog;
        dialog.show();
        // Picks the last profile, so the editor is pictured with a row selected.
        dialog.lvProfiles->setCurrentRow(dialog.lvProfiles->count() - 1);
        check(&dialog, QStringLiteral("dlgEditProfile"));
    }

    void optionsPages()
    {
        TdlgOptions dialog;
        // A fixed answer in place of the model's own, set before any page is checked, so this
        // value does not vary with the machine the test runs on.
        dialog.Model().DesktopProxy = [] { return std::string(); };
        const char *const names[] = {"general", "zipfolders", "connection", "intranet"};
        for (int page = 0; page < 4; ++page) {
            dialog.PageControl1->setCurrentIndex(page);
            check(&dialog, QStringLiteral("dlgOptions-") + QLatin1String(names[page]));
        }
    }

    void smallDialogs()
    {
        TdlgEditFileType fileType;
        fileType.SetEdit(QStringLiteral("Documents"));
        check(&fileType, QStringLiteral("dlgEditFileType"));
        TdlgEditURLFilter filter("[PL]", "Inc");
        filter.SetText(QStringLiteral("[PL]news"));
        check(&filter, QStringLiteral("dlgEditURLFilter"));
        TdlgUserNamePassword account;
        check(&account, QStringLiteral("dlgUserNamePassword"));
    }

    // The Browse page: the sample site copied into the Personal Intranet folder and shown from
    // its tree, then packed into an archive and shown from the Zips tree.
    void browsePage()
    {
        using namespace mv::test::zip;
        // Has to be set before the main window is constructed further down.
        App().TaskScreenFirst = true; // the home page lies on the network
        const QString sample = QStringLiteral(MOVREL_SOURCE_ASSETS "/sample-site");
        const std::string site = App().GetIntranetFolder() + "127.0.0.1/";
        std::vector<RawEntry> entries;
        QDirIterator it(sample, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const std::string name = QDir(sample).relativeFilePath(file).toStdString();
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray data = in.readAll();
            writeFile(site + name, data);
            entries.push_back({"127.0.0.1/" + name, data});
        }
        TFormMovrel w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(900, 600);
        // The two panes share the 900 pixels set above, 230 for the tree and 670 for the rest,
        // which keeps the pictures comparable between runs.
        w.Splitter1->setSizes({230, 670});
        w.pcZips->setCurrentWidget(w.tvShell);
        // The cast is unchecked and holds as long as the tree sits directly on a file system
        // model, with no proxy model between them.
        auto *model = static_cast<QFileSystemModel *>(w.tvShell->model());
        const QModelIndex folder = model->index(QString::fromStdString(site));
        w.tvShell->expand(folder);
        // QFileSystemModel reads folders in the background, so the rows turn up some time after
        // expand().
        QTRY_VERIFY(model->rowCount(folder) > 3);
        w.tvShell->setCurrentIndex(folder);
        browseShot(w, QStringLiteral("Movrel sample site"), QStringLiteral("desktop-intranet"));

        const std::string archive = App().GetDownloadsFolder() + "127_0.zip";
        writeRawArchive(archive, entries);
        QVERIFY(w.OpenArchive(archive));
        w.ShowPage(TFormMovrel::Page::Browse);
        QTreeWidgetItem *root = w.Zip()->tvZip->topLevelItem(0);
        QVERIFY(root && root->childCount() == 1);
        root->setExpanded(true);
        QTreeWidgetItem *top = root->child(0);
        top->setExpanded(true);
        // The item is looked up by its text, which keeps the test independent of the order in
        // which the tree lists the site's folders.
        for (int c = 0; c < top->childCount(); ++c)
            if (top->child(c)->text(0).startsWith(QStringLiteral("gallery")))
                w.Zip()->tvZip->setCurrentItem(top->child(c));
        browseShot(w, QStringLiteral("Gallery"), QStringLiteral("desktop-browser"));
        // The page shown from the archive has its files in the temporary folder under their entry
        // paths. The logo lies outside the gallery folder, so this also covers files the page
        // takes from elsewhere in the archive.
        QVERIFY(mv::fileExists(App().GetTempFolder() + "127.0.0.1/gallery/photo1.gif"));
        QVERIFY(mv::fileExists(App().GetTempFolder() + "127.0.0.1/images/logo.gif"));
    }
};

MOVREL_TEST_MAIN(TestDialogLayouts)
#include "tst_uishots.moc"
