// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrlQuery>

#include "archive/MVRecentZips.h"
#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/ui/UiTest.h"
#include "ui/MVMain.h"
#include "ui/MVScheduler.h"
#include "ui/MVStatus.h"
#include "ui/MVZip.h"

using namespace mv::test::zip;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

namespace
{

// This page is 70 bytes long and the image below 300, so with the empty top.txt the three sizes
// sort as 0, 70, 300 by value but 0, 300, 70 as text. The sorting test depends on that difference.
const QByteArray PageC = "<html><head><title>C</title></head><body>c c c c c c c c</body></html>";
const QByteArray Gif = noise(300, 7);

// a/b/c.htm (with the comment "Page C"), a/d.gif and the empty top.txt.
std::string siteArchive(const std::string &path)
{
    // The trees show this comment behind the name, as "c.htm   (Page C)" with three spaces, so a
    // tree lookup needs that whole text. The entry list shows the bare "c.htm".
    RawEntry page("a/b/c.htm", PageC);
    page.comment = "Page C";
    // The folders a and a/b get no entries of their own, so the folder nodes that the tests expect
    // must come from the entry paths. That also keeps the entry count at three.
    writeRawArchive(path, {page, {"a/d.gif", Gif}, {"top.txt", QByteArray()}});
    return path;
}

// Reads the direct children only, in the order of the tree, so a comparison with the result checks
// their order and number as well as their names.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int c = 0; c < item->childCount(); ++c)
        texts << item->child(c)->text(0);
    return texts;
}

// The text must match exactly, including any note behind the name. A null item gives null, so
// calls can be nested to walk down a path; a miss on the way ends in the QVERIFY of click().
QTreeWidgetItem *childNamed(QTreeWidgetItem *item, const QString &text)
{
    for (int c = 0; item && c < item->childCount(); ++c)
        if (item->child(c)->text(0) == text)
            return item->child(c);
    return nullptr;
}

// Searches the top level by the text of the first column and returns the first match, or null if
// there is none.
QTreeWidgetItem *rowNamed(QTreeWidget *list, const QString &name)
{
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->topLevelItem(r)->text(0) == name)
            return list->topLevelItem(r);
    return nullptr;
}

// Sorting a QTreeWidget moves its items, so reading the rows by index gives the order shown at the
// moment of the call.
QStringList column(QTreeWidget *list, int c)
{
    QStringList texts;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        texts << list->topLevelItem(r)->text(c);
    return texts;
}

// Clicks an item with real mouse events, so that the selection goes through the same handlers as a
// person's click. A failed check returns from this helper only: the test is marked as failed, but
// its next line still runs.
void click(QTreeWidget *tree, QTreeWidgetItem *item, Qt::KeyboardModifiers modifiers = {})
{
    QVERIFY(item);
    // An item below a collapsed parent has no visible rectangle to click, so each ancestor is
    // expanded first.
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    tree->scrollToItem(item);
    // Scrolling and layout may finish later, so this waits until the middle of the item lies
    // inside the viewport. The position is computed again for the click itself.
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualItemRect(item).center()));
    // Item views take mouse input on their viewport, and visualItemRect() is in viewport
    // coordinates too.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualItemRect(item).center());
}

// Meant for rows at the top level: unlike click(), it expands no parents.
void doubleClick(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QVERIFY(item);
    tree->scrollToItem(item);
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualItemRect(item).center()));
    const QPoint at = tree->visualItemRect(item).center();
    // An item view accepts a double click only on the item that was pressed before it, so a plain
    // click at the same point comes first.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// Callers use the result without a check, so the warning names the missing action before the null
// pointer ends the test.
QAction *action(QWidget &w, const char *name)
{
    auto *a = w.findChild<QAction *>(QLatin1String(name));
    if (!a)
        qWarning("no action %s", name);
    return a;
}

// Opens a menu as a person does, so that it updates its items, and closes it again.
void openMenu(QWidget &w, const char *name)
{
    auto *menu = w.findChild<QMenu *>(QLatin1String(name));
    QVERIFY(menu);
    // popup() returns at once, where exec() would block the test until the menu closes. It also
    // emits aboutToShow, the signal on which a menu can refresh its items.
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
}

// A program on PATH that writes its parameters, one a line, into a file.
void fakeProgram(const std::string &bin, const std::string &name, const std::string &record)
{
    // The folder must end with a slash, as the name is appended directly.
    const std::string path = bin + name;
    // The script writes to a ".part" file and then renames it, so a test that polls for the record
    // never reads half of the parameters. mv is called by its full path because the tests reduce
    // PATH to the folder of the fake programs.
    writeFile(path,
              QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > ") + q(record).toUtf8()
                  + ".part\n/bin/mv " + q(record).toUtf8() + ".part " + q(record).toUtf8() + "\n");
    // Without the execute permission the script could be neither found as a program on PATH nor
    // started.
    QVERIFY(QFile::setPermissions(q(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Skipping empty parts drops the piece after the last line break. It would also drop an empty
// parameter, and a parameter with a line break in it would come back as two.
QStringList recordedArgs(const std::string &record)
{
    return QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Takes the addresses the program opens in the default program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they arrive, so the size also tells how often something was opened.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, "open", so it has to stay a slot that takes one
    // QUrl. While it is registered for a scheme, addresses of that scheme come here instead of
    // reaching the desktop.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The Zip page of the desktop program: archives opened in the ways a person opens them, the
// Zips and Pages trees and the entry list over real archives, the selection rules, delete,
// rename, browse and send, the recent ZIP files, the Downloads list and the day's archive.
class TestZipPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<mv::test::ModalAnswerer> m_modal;
    // The environment as it was before the first test. Tests overwrite both variables, and
    // cleanup() puts them back from here.
    QByteArray m_path, m_home;
    // The folder for the archives of the current test, with a slash at the end so that file names
    // can be appended.
    std::string m_dir;

    // Shows a main window and waits until it is active, since key presses and focus checks depend
    // on that. The caller owns the window, which closes when the test function ends.
    std::unique_ptr<TFormMovrel> window()
    {
        auto w = std::make_unique<TFormMovrel>();
        w->show();
        QApplication::setActiveWindow(w.get());
        // QVERIFY contains a plain return, which does not compile in a function that returns a
        // value; the lambda gives it a void function to return from.
        [&] { QVERIFY(QTest::qWaitForWindowActive(w.get())); }();
        return w;
    }
    // The k-th archive in the Zips tree, counted from 0. Archives stand in the order they were
    // opened, and the indexes move up when an earlier one closes.
    static QTreeWidgetItem *root(TFormMovrel &w, int k = 0) { return w.Zip()->tvZip->topLevelItem(k); }

private slots:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        m_home = qgetenv("HOME");
    }
    // Runs before each test function and again before each data row, so no row sees files or
    // settings that another one left.
    void init()
    {
        // The home folder is renewed first because the paths set below lie inside it.
        mv::test::home().renew();
        ResetApp();
        App().SetFastMode(true);
        // The browse test looks for unpacked entries under this folder.
        App().SetTempFolder(mv::test::home().path() + "Movrel-temp/");
        m_dir = mv::test::home().path() + "zips/";
        QDir().mkpath(q(m_dir));
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
    }
    // Qt Test calls this after a failed test too, so the environment is restored even when a check
    // returned early.
    void cleanup()
    {
        m_modal.reset();
        qputenv("PATH", m_path);
        qputenv("HOME", m_home);
        // These two are removed rather than restored, as initTestCase() saves only PATH and HOME.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("BROWSER");
    }

    // Each row names one way to open the same archive. The test branches on this text to open it
    // and then runs the same checks for all of them.
    void openingShowsTreeListAndPages_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("File > Open") << QStringLiteral("file");
        QTest::newRow("Zip > Open, Ctrl+O") << QStringLiteral("key");
        QTest::newRow("parameter") << QStringLiteral("parameter");
        QTest::newRow("drop") << QStringLiteral("drop");
        QTest::newRow("Downloads list") << QStringLiteral("downloads");
        QTest::newRow("Reopen") << QStringLiteral("reopen");
    }
    void openingShowsTreeListAndPages()
    {
        QFETCH(QString, way);
        // The Downloads menu lists the files of its own folder, so for that row the archive has to
        // be created there.
        const std::string folder = way == QStringLiteral("downloads") ? App().GetDownloadsFolder() : m_dir;
        const std::string path = siteArchive(folder + "site.zip");
        auto w = window();
        QString title, filter;
        // Set before the action is triggered, because the file dialog is handled while the trigger
        // is still running. Title and filter are copied out for the checks that follow; they stay
        // empty if no dialog appears.
        m_modal->onDialog([&](QDialog *d) {
            auto *fd = qobject_cast<QFileDialog *>(d);
            QVERIFY(fd);
            title = fd->windowTitle();
            filter = fd->nameFilters().join(QLatin1Char(';'));
            // The whole path goes into the name field: the dialog resolves a bare name against the
            // folder it shows, which it changes on a thread of its own.
            auto *name = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(q(path));
            d->accept();
        });
        if (way == QStringLiteral("file")) {
            action(*w, "miOpen")->trigger();
        } else if (way == QStringLiteral("key")) {
            QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        } else if (way == QStringLiteral("parameter")) {
            w->HandleParameter(q(path));
        } else if (way == QStringLiteral("drop")) {
            // The path goes straight to the handler, so this row covers what happens to dropped
            // files and not the drag events.
            w->HandleDrop({q(path)});
        } else if (way == QStringLiteral("downloads")) {
            auto *menu = w->findChild<QMenu *>(QStringLiteral("miDownloadsFolder"));
            // The submenu gets its items when its parent menu opens, so its actions are read only
            // after this.
            openMenu(*w, "miView");
            QCOMPARE(menu->actions().front()->text(), QStringLiteral("site.zip"));
            menu->actions().front()->trigger();
        } else {
            // Puts the archive on the recent list without opening it, so the Reopen item is what
            // opens it.
            mv::recentZipFiles().Add(path);
            openMenu(*w, "miFile");
            auto *reopen = w->findChild<QMenu *>(QStringLiteral("miReopen"));
            QCOMPARE(reopen->actions().size(), qsizetype(1));
            // The "&1" makes the digit the item's access key; the path follows in full.
            QCOMPARE(reopen->actions().front()->text(), QStringLiteral("&1 ") + q(path));
            reopen->actions().front()->trigger();
        }
        // Only these two ways go through the file dialog; in the others both strings are still
        // empty.
        if (way == QStringLiteral("file") || way == QStringLiteral("key")) {
            QCOMPARE(title, QStringLiteral("Open Zip File"));
            QCOMPARE(filter, QStringLiteral("Zip file (*.ZIP)"));
        }
        // Opening must succeed without a single message box.
        QVERIFY(m_modal->texts.isEmpty());

        // One root with the folders once each; entries carry their comments as notes.
        TFormZip *zip = w->Zip();
        QCOMPARE(zip->tvZip->topLevelItemCount(), 1);
        QTreeWidgetItem *top = root(*w);
        QCOMPARE(top->text(0), QStringLiteral("site.zip"));
        QVERIFY(top->isExpanded());
        // Folder a appears once, although two entries lie below it.
        QCOMPARE(childTexts(top), (QStringList{QStringLiteral("a"), QStringLiteral("top.txt")}));
        QTreeWidgetItem *a = childNamed(top, QStringLiteral("a"));
        QCOMPARE(childTexts(a), (QStringList{QStringLiteral("b"), QStringLiteral("d.gif")}));
        QCOMPARE(childTexts(childNamed(a, QStringLiteral("b"))), QStringList{QStringLiteral("c.htm   (Page C)")});
        QVERIFY(!top->icon(0).isNull() && !a->icon(0).isNull());
        QCOMPARE(zip->tvZip->currentItem(), top);

        // The entry list: every entry with its numbers; the totals on the status line.
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Properties);
        QCOMPARE(w->lblView->text(), QStringLiteral(" Zip Properties"));
        QVERIFY(w->pcZips->isVisible());
        QCOMPARE(w->pcZips->currentWidget(), zip->tvZip);
        QCOMPARE(zip->lvZip->topLevelItemCount(), 3);
        QTreeWidgetItem *c = rowNamed(zip->lvZip, QStringLiteral("c.htm"));
        QVERIFY(c);
        QCOMPARE(c->text(1), QString::number(PageC.size()));
        // The list is flat, so the folder of an entry stands in a column of its own, with a slash
        // at the end.
        QCOMPARE(c->text(5), QStringLiteral("a/b/"));
        QVERIFY(c->text(3).endsWith(QLatin1Char('%')));
        QVERIFY(!c->text(4).isEmpty());
        // The packed sizes are summed from the list rather than written down here, so the check
        // holds however well the data compresses.
        qint64 packed = 0;
        for (const QString &p : column(zip->lvZip, 2))
            packed += p.toLongLong();
        // The empty top.txt adds nothing, so this is 70 + 300 = 370 bytes.
        const qint64 size = PageC.size() + Gif.size();
        // The percentage is the space saved, not the space used: with 185 of 370 bytes packed it
        // would be 100 - 50 = 50.
        QCOMPARE(w->Status()->StatusText(),
                 QStringLiteral("Total: 3 files  %1 / %2 bytes (%3%)")
                     .arg(size)
                     .arg(packed)
                     .arg(QString::number(100.0 - double(packed) / double(size) * 100.0, 'f', 0)));

        // The Pages tree holds the HTML pages only; the recent list has the archive first.
        QCOMPARE(column(zip->tvPages, 0), QStringList{QStringLiteral("c.htm   (Page C)")});
        QCOMPARE(ReadSetting("Recent ZIP files", "F0", std::string()), path);
        QVERIFY(w->btnAddToSelectedZip->isEnabled());

        // Opening it again selects it and lists no second tree.
        zip->tvZip->setCurrentItem(a);
        QCOMPARE(column(zip->lvZip, 0), (QStringList{QStringLiteral("c.htm"), QStringLiteral("d.gif")}));
        w->HandleParameter(q(path));
        QCOMPARE(zip->tvZip->topLevelItemCount(), 1);
        QCOMPARE(zip->tvZip->currentItem(), top);
        QCOMPARE(childTexts(top).size(), qsizetype(2));
        QCOMPARE(zip->lvZip->topLevelItemCount(), 3);
    }

    // Sorts the size column through clicks on its header, then checks the status line for one
    // selected row and for two.
    void listSortsByValueAndShowsTheSelection()
    {
        const std::string path = siteArchive(m_dir + "site.zip");
        auto w = window();
        QVERIFY(w->OpenArchive(path));
        QTreeWidget *list = w->Zip()->lvZip;
        // Sizes 0, 71 and 300: in number order, not text order.
        QTest::mouseClick(
            list->header()->viewport(), Qt::LeftButton, {}, QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
        const QStringList ascending = column(list, 1);
        QTest::mouseClick(
            list->header()->viewport(), Qt::LeftButton, {}, QPoint(list->header()->sectionViewportPosition(1) + 5, 5));
        QStringList descending = column(list, 1);
        QCOMPARE(ascending,
                 (QStringList{QStringLiteral("0"), QString::number(PageC.size()), QString::number(Gif.size())}));
        // Reversing the second order and comparing it with the first shows that the second click
        // turned the same sort round.
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(descending, ascending);

        // The selection line follows clicks in the list; files of size 0 leave out the bytes.
        list->setFocus();
        click(list, rowNamed(list, QStringLiteral("top.txt")));
        // The space after "files" belongs to the text: the part with the bytes is left out, not
        // the separator before it.
        QCOMPARE(w->Status()->StatusText(), QStringLiteral("Selected 1 files "));
        // Ctrl adds the row to the selection; a plain click would replace it and the count would
        // stay at 1.
        click(list, rowNamed(list, QStringLiteral("c.htm")), Qt::ControlModifier);
        // The packed size of top.txt is read as well, because packing an empty file need not give
        // 0 bytes.
        const qint64 packed = rowNamed(list, QStringLiteral("c.htm"))->text(2).toLongLong()
                              + rowNamed(list, QStringLiteral("top.txt"))->text(2).toLongLong();
        QCOMPARE(w->Status()->StatusText(),
                 QStringLiteral("Selected 2 files  %1 / %2 bytes").arg(PageC.size()).arg(packed));
    }

    void selectionFollowsTheTreeUnlessRefused()
    {
        const std::string first = siteArchive(m_dir + "site.zip");
        const std::string second = m_dir + "other.zip";
        writeRawArchive(second, {{"x.txt", "x"}});
        auto w = window();
        QVERIFY(w->OpenArchive(first));
        QVERIFY(w->OpenArchive(second));
        TFormZip *zip = w->Zip();
        // A reference to the page's live state. The test sets its flags directly to imitate a run
        // or an operation without starting one.
        TMVZipPage &page = zip->Page();
        QTreeWidget *tree = zip->tvZip;
        QCOMPARE(tree->topLevelItemCount(), 2);
        // The archive opened last is the selected one.
        QCOMPARE(page.Zip.ZipFileName, second);

        // A folder lists what lies below it; another archive points the component at it.
        QTreeWidgetItem *b = childNamed(childNamed(root(*w), QStringLiteral("a")), QStringLiteral("b"));
        click(tree, b);
        QCOMPARE(page.Zip.ZipFileName, first);
        QCOMPARE(column(zip->lvZip, 0), QStringList{QStringLiteral("c.htm")});
        QCOMPARE(column(zip->tvPages, 0), QStringList{QStringLiteral("c.htm   (Page C)")});

        // While the run adds to its archive, the selection stays on that archive.
        page.TaskZipLock = true;
        QSignalSpy moved(tree, &QTreeWidget::currentItemChanged);
        click(tree, root(*w, 1));
        // The tree may take the move back only after the click has been handled, so this waits for
        // the old item to return.
        QTRY_COMPARE(tree->currentItem(), b);
        QCOMPARE(moved.count(), 2); // there, and back
        QCOMPARE(page.Zip.ZipFileName, first);
        // The lock only holds the selection inside its archive: going from folder b to the root of
        // the same archive is allowed.
        click(tree, root(*w));
        QCOMPARE(tree->currentItem(), root(*w));
        QCOMPARE(zip->lvZip->topLevelItemCount(), 3);
        page.TaskZipLock = false;
        // While an operation runs, nothing moves.
        page.ZipBusy = 5;
        moved.clear();
        // This entry is in the archive already selected, a move that the lock above would allow; a
        // busy page refuses even that.
        click(tree, childNamed(root(*w), QStringLiteral("top.txt")));
        // Clearing the spy beforehand makes the count below cover this click alone, again one move
        // there and one back.
        QTRY_COMPARE(tree->currentItem(), root(*w));
        QCOMPARE(moved.count(), 2);
        // The page's own selection must stay as well, not just the highlighted row in the tree.
        QCOMPARE(page.Selected, page.Roots.front().get());
        page.ZipBusy = 0;

        // A click on another archive leaves the Tasks page where it is.
        w->ShowPage(TFormMovrel::Page::Tasks);
        click(tree, root(*w, 1));
        QCOMPARE(page.Zip.ZipFileName, second);
        QCOMPARE(w->CurrentPage(), TFormMovrel::Page::Tasks);
        QCOMPARE(column(zip->lvZip, 0), QStringList{QStringLiteral("x.txt")});

        // Closing the selected archive selects the other; closing that empties the pane.
        tree->setFocus();
        // Opening the menu refreshes the enabled states; without it the check would read those
        // from an earlier moment.
        openMenu(*w, "miFile");
        QVERIFY(action(*w, "miClose")->isEnabled());
        action(*w, "miClose")->trigger();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(page.Zip.ZipFileName, first);
        // The second archive is closed through the Zip menu, so both close actions are covered.
        action(*w, "miZipClose")->trigger();
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(zip->lvZip->topLevelItemCount(), 0);
        QCOMPARE(zip->tvPages->topLevelItemCount(), 0);
        QVERIFY(page.Zip.ZipFileName.empty());
        QVERIFY(!w->btnAddToSelectedZip->isEnabled());
        openMenu(*w, "miZip");
        QVERIFY(!action(*w, "miZipClose")->isEnabled());
        QVERIFY(!action(*w, "miZipSend")->isEnabled());
    }

    void deleteAsksFromTheTreeOnly()
    {
        const std::string path = siteArchive(m_dir + "site.zip");
        // The desktop's trash of this test is below its home.
        qputenv("HOME", QByteArray::fromStdString(mv::test::home().path()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(mv::test::home().path() + "data"));
        QVERIFY(mv::forceDirectories(mv::test::home().path() + "data"));
        auto w = window();
        QVERIFY(w->OpenArchive(path));
        TFormZip *zip = w->Zip();
        QTreeWidget *tree = zip->tvZip;
        QTreeWidgetItem *a = childNamed(root(*w), QStringLiteral("a"));
        QTreeWidgetItem *c = childNamed(childNamed(a, QStringLiteral("b")), QStringLiteral("c.htm   (Page C)"));

        // An entry in the tree: asked, and No keeps it.
        tree->setFocus();
        click(tree, c);
        // The answer is prepared before the key press, as the key press does not return until the
        // question is closed.
        m_modal->answer(QMessageBox::No);
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(m_modal->texts, QStringList{QStringLiteral("Are you sure you want to delete c.htm   (Page C)?")});
        // The names are read from the file on disk, so the check does not depend on what the tree
        // shows.
        QCOMPARE(zipinfoNames(path).size(), qsizetype(3));
        // Yes: the entry goes, with the folder it leaves empty, but not the one above.
        m_modal->clear();
        m_modal->answer(QMessageBox::Yes);
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(zipinfoNames(path), (QStringList{QStringLiteral("a/d.gif"), QStringLiteral("top.txt")}));
        // Looked up again because the delete may have built new tree items, which would leave the
        // old pointer dangling.
        a = childNamed(root(*w), QStringLiteral("a"));
        QVERIFY(a);
        QCOMPARE(childTexts(a), QStringList{QStringLiteral("d.gif")});
        // With c.htm and its folder b gone, the selection falls back to a, the nearest folder that
        // is left.
        QCOMPARE(tree->currentItem(), a);
        QCOMPARE(column(zip->lvZip, 0), QStringList{QStringLiteral("d.gif")});

        // From the list: nothing is asked.
        m_modal->clear();
        // The focus decides whether the question comes: the same key on the tree asks, on the list
        // it deletes at once.
        zip->lvZip->setFocus();
        click(zip->lvZip, rowNamed(zip->lvZip, QStringLiteral("d.gif")));
        QTest::keyClick(zip->lvZip, Qt::Key_Delete);
        QVERIFY(m_modal->texts.isEmpty());
        // d.gif was the last file below a, so the folder disappears too and the list falls back to
        // the whole archive.
        QCOMPARE(zipinfoNames(path), QStringList{QStringLiteral("top.txt")});
        QCOMPARE(childTexts(root(*w)), QStringList{QStringLiteral("top.txt")});
        QCOMPARE(column(zip->lvZip, 0), QStringList{QStringLiteral("top.txt")});

        // A folder in the tree: the folder wording.
        writeRawArchive(m_dir + "folder.zip", {{"f/g/h.txt", "h"}, {"f/i.txt", "i"}});
        QVERIFY(w->OpenArchive(m_dir + "folder.zip"));
        tree->setFocus();
        click(tree, childNamed(root(*w, 1), QStringLiteral("f")));
        // The messages were cleared before the delete from the list, which asked nothing, so the
        // comparison below sees this question alone.
        m_modal->answer(QMessageBox::Yes);
        action(*w, "miZipDelete")->trigger();
        QCOMPARE(m_modal->texts,
                 QStringList{QStringLiteral("Are you sure you want to delete the folder f and all its contents?")});
        // This is the line zipinfo prints for an archive without entries: the file remains, only
        // its contents are gone.
        QCOMPARE(zipinfoNames(m_dir + "folder.zip"), QStringList{QStringLiteral("Empty zipfile.")});
        QCOMPARE(root(*w, 1)->childCount(), 0);

        // The archive's root: the file goes to the trash and the archive closes.
        m_modal->clear();
        click(tree, root(*w));
        m_modal->answer(QMessageBox::Yes);
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(m_modal->texts.size(), qsizetype(1));
        QVERIFY(m_modal->texts.front().contains(QStringLiteral("site.zip")));
        QVERIFY(!mv::fileExists(path));
        QVERIFY(mv::fileExists(mv::test::home().path() + "data/Trash/files/site.zip"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        // site.zip was the first root, so folder.zip has moved from index 1 to 0.
        QCOMPARE(root(*w)->text(0), QStringLiteral("folder.zip"));
    }

    // "typed" is entered in the editor and "result" is the name expected in the tree. For a name
    // in use a number goes before the extension, so taken.zip becomes taken(0).zip; a refused name
    // leaves site.zip.
    void renameInPlace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a new name") << QStringLiteral("renamed.zip") << QStringLiteral("renamed.zip") << false;
        QTest::newRow("a name in use") << QStringLiteral("taken.zip") << QStringLiteral("taken(0).zip") << false;
        QTest::newRow("a question mark") << QStringLiteral("bad?.zip") << QStringLiteral("site.zip") << true;
    }
    void renameInPlace()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(bool, refused);
        const std::string path = siteArchive(m_dir + "site.zip");
        // Present for every row, but only the row that types this name collides with it.
        writeRawArchive(m_dir + "taken.zip", {{"t.txt", "t"}});
        auto w = window();
        QVERIFY(w->OpenArchive(path));
        QTreeWidget *tree = w->Zip()->tvZip;
        // Ctrl+R on an entry renames its archive, in place (and runs no task).
        tree->setFocus();
        click(tree, childNamed(root(*w), QStringLiteral("top.txt")));
        QTest::keyClick(tree, Qt::Key_R, Qt::ControlModifier);
        QLineEdit *editor = nullptr;
        // The editor is created as a child of the viewport after the key press, so the condition
        // searches for it again on each try and keeps the pointer.
        QTRY_VERIFY((editor = tree->viewport()->findChild<QLineEdit *>()) && editor->isVisible());
        // The key was pressed on top.txt, but the archive's root is what gets edited, so the
        // selection has moved there.
        QCOMPARE(tree->currentItem(), root(*w));
        QCOMPARE(editor->text(), QStringLiteral("site.zip"));
        // Typing replaces selected text, so the result does not depend on what the editor had
        // selected itself.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(root(*w)->text(0), result);
        if (refused) {
            // In the refused row the name can match before the message has appeared, hence a
            // separate wait for it.
            QTRY_COMPARE(m_modal->texts.size(), qsizetype(1));
            QCOMPARE(m_modal->texts.front(),
                     QStringLiteral("Unable to rename file to: ") + q(m_dir) + typed
                         + QStringLiteral("\nA file may not contain any of the following characters: \n\\/:*?\"<>|"));
            QCOMPARE(root(*w)->text(0), result);
            QVERIFY(mv::fileExists(path));
        } else {
            QVERIFY(m_modal->texts.isEmpty());
            QVERIFY(!mv::fileExists(path));
            // The file must still be a sound archive under its new name, not merely exist.
            QVERIFY(unzipTestPasses(m_dir + result.toStdString()));
            // The recent list and the selected archive have to follow the rename, or both would
            // point to a file that is gone.
            QCOMPARE(ReadSetting("Recent ZIP files", "F0", std::string()), m_dir + result.toStdString());
            QCOMPARE(w->Zip()->SelectedArchive(), m_dir + result.toStdString());
        }
        // The shortcut must not have reached the task list: no task was added and no run started.
        QCOMPARE(w->TaskList().Rows().size(), size_t(0));
        QVERIFY(!w->RunControl().Running());
    }

    void browseOpensEntriesUnpackedOnce()
    {
        const std::string bin = mv::test::home().path() + "bin/";
        const std::string record = mv::test::home().path() + "navigator.txt";
        const std::string desktopRecord = mv::test::home().path() + "desktop.txt";
        fakeProgram(bin, "firefox", record);
        fakeProgram(bin, "mybrowser", desktopRecord);
        // PATH holds this one folder, so only the two fake programs can be found, whatever is
        // installed on the machine.
        qputenv("PATH", QByteArray::fromStdString(mv::excludeTrailingPathDelimiter(bin)));
        // BROWSER is a list separated by colons. The first name does not exist, so the second has
        // to be chosen.
        qputenv("BROWSER", "nosuchbrowser:mybrowser");
        const std::string path = siteArchive(m_dir + "site.zip");
        auto w = window();
        QVERIFY(w->OpenArchive(path));
        TFormZip *zip = w->Zip();
        // Only the programs found are offered: no text editor is installed here.
        QVERIFY(action(*w, "miZipBrowseNetscape")->isEnabled());
        QVERIFY(action(*w, "miZipBrowseIE")->isEnabled());
        QVERIFY(!action(*w, "miZipBrowseNotepad")->isEnabled());
        QVERIFY(!action(*w, "miZipBrowseNotepadPop")->isEnabled());
        const std::string temp = App().GetTempFolder();

        // A double click on a row opens that file alone with its default program.
        UrlCatcher catcher;
        // Registered only around the double click and removed before the catcher is destroyed, so
        // no later opening reaches a dead object.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        doubleClick(zip->lvZip, rowNamed(zip->lvZip, QStringLiteral("d.gif")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), qsizetype(1));
        QCOMPARE(catcher.urls.front().toLocalFile(), q(temp + "a/d.gif"));
        QCOMPARE(readFile(temp + "a/d.gif"), Gif);
        // c.htm is not there yet, which shows that only the clicked file was unpacked.
        QVERIFY(!mv::fileExists(temp + "a/b/c.htm"));

        // A page is opened with the whole archive unpacked around it, once per open archive.
        zip->tvZip->setFocus();
        click(zip->tvZip,
              childNamed(childNamed(childNamed(root(*w), QStringLiteral("a")), QStringLiteral("b")),
                         QStringLiteral("c.htm   (Page C)")));
        action(*w, "miZipBrowseNetscape")->trigger();
        // The program runs as a separate process, so its record appears some time after the
        // trigger returns.
        QTRY_COMPARE(recordedArgs(record), QStringList{q(temp + "a/b/c.htm")});
        QCOMPARE(readFile(temp + "a/b/c.htm"), PageC);
        QVERIFY(mv::fileExists(temp + "top.txt"));
        // Without the old record the next comparison can pass only if the program is started
        // again.
        QVERIFY(mv::deleteFile(record));
        // Marks the unpacked page: a second unpacking would restore the original contents, so
        // finding this text again later shows that there was none.
        writeFile(temp + "a/b/c.htm", "changed since");
        // The root browses its first page.
        click(zip->tvZip, root(*w));
        action(*w, "miZipBrowseNetscapePop")->trigger();
        QTRY_COMPARE(recordedArgs(record), QStringList{q(temp + "a/b/c.htm")});
        QCOMPARE(readFile(temp + "a/b/c.htm"), QByteArray("changed since"));
        // Another file goes to the desktop's browser as it is.
        click(zip->tvZip, childNamed(root(*w), QStringLiteral("top.txt")));
        action(*w, "miZipBrowseIE")->trigger();
        // The record of mybrowser, not of firefox, shows that the name from BROWSER was used.
        QTRY_COMPARE(recordedArgs(desktopRecord), QStringList{q(temp + "top.txt")});
        // Without the focus on the Zip page nothing is browsed.
        QVERIFY(mv::deleteFile(record));
        // Moves the focus off the Zip page. The record was deleted just before, so if it stays
        // missing, nothing was started.
        w->cmbURL->setFocus();
        action(*w, "miZipBrowseNetscape")->trigger();
        openMenu(*w, "miZip");
        QVERIFY(!w->findChild<QMenu *>(QStringLiteral("miZipBrowse"))->menuAction()->isEnabled());
        QVERIFY(!mv::fileExists(record));
    }

    // One row has an xdg-email program on PATH; the other has none and falls back to opening a
    // mailto: address.
    void sendMailsTheArchive_data()
    {
        QTest::addColumn<bool>("xdgEmail");
        QTest::newRow("xdg-email") << true;
        QTest::newRow("mailto: link") << false;
    }
    void sendMailsTheArchive()
    {
        QFETCH(bool, xdgEmail);
        const std::string bin = mv::test::home().path() + "bin/";
        const std::string record = mv::test::home().path() + "mail.txt";
        // The folder is made in both rows, so that PATH names an existing folder even when no
        // program is put into it.
        QDir().mkpath(q(bin));
        if (xdgEmail)
            fakeProgram(bin, "xdg-email", record);
        qputenv("PATH", QByteArray::fromStdString(mv::excludeTrailingPathDelimiter(bin)));
        const std::string path = siteArchive(m_dir + "site.zip");
        auto w = window();
        QVERIFY(w->OpenArchive(path));
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        action(*w, "miSend")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        if (xdgEmail) {
            // Compares the exact parameters and their order: the file name alone is the subject,
            // the full path the attachment.
            QTRY_COMPARE(recordedArgs(record),
                         (QStringList{QStringLiteral("--utf8"),
                                      QStringLiteral("--subject"),
                                      QStringLiteral("site.zip"),
                                      QStringLiteral("--attach"),
                                      q(path)}));
            QVERIFY(catcher.urls.isEmpty());
        } else {
            // The handler is called inside this process during the trigger, so nothing has to be
            // waited for here.
            QCOMPARE(catcher.urls.size(), qsizetype(1));
            const QUrlQuery query(catcher.urls.front());
            QCOMPARE(catcher.urls.front().scheme(), QStringLiteral("mailto"));
            QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("site.zip"));
            // The link carries the attachment as a file: address, where xdg-email gets a plain
            // path.
            QCOMPARE(query.queryItemValue(QStringLiteral("attach"), QUrl::FullyDecoded),
                     QUrl::fromLocalFile(q(path)).toString());
        }
        // An archive that is gone is reported, and nothing is sent.
        QVERIFY(mv::deleteFile(path));
        action(*w, "miZipSend")->trigger();
        // Exactly one message in total, which also shows that the first, successful send reported
        // nothing.
        QCOMPARE(m_modal->texts, QStringList{QStringLiteral("Could not find the archive file.")});
    }

    void missingRecentArchiveIsReportedAndForgotten()
    {
        const std::string gone = siteArchive(m_dir + "gone.zip");
        const std::string kept = siteArchive(m_dir + "kept.zip");
        // The entry added last comes first in the menu, so "kept" gets number 1 and "gone" number
        // 2. The file is deleted only after it is on the list.
        mv::recentZipFiles().Add(gone);
        mv::recentZipFiles().Add(kept);
        QVERIFY(mv::deleteFile(gone));
        auto w = window();
        openMenu(*w, "miFile");
        auto *reopen = w->findChild<QMenu *>(QStringLiteral("miReopen"));
        QCOMPARE(reopen->actions().size(), qsizetype(2));
        QCOMPARE(reopen->actions().at(1)->text(), QStringLiteral("&2 ") + q(gone));
        reopen->actions().at(1)->trigger();
        QCOMPARE(m_modal->texts,
                 QStringList{QStringLiteral("The file ") + q(gone) + QStringLiteral(" no longer exists.")});
        QCOMPARE(w->Zip()->tvZip->topLevelItemCount(), 0);
        // The missing file leaves the list as soon as it has been reported, and the other entry
        // stays.
        QCOMPARE(mv::recentZipFiles().Items(), std::vector<std::string>{kept});
        // Opening the File menu again rebuilds the submenu's items; the submenu object stays the
        // same, so the pointer is still good.
        openMenu(*w, "miFile");
        QCOMPARE(reopen->actions().size(), qsizetype(1));
    }

    void downloadsListShowsTheFirst25Archives()
    {
        const std::string downloads = App().GetDownloadsFolder();
        // Numbers are padded to two digits, so site02 sorts before site10. The extension in
        // capitals checks that its case does not matter.
        for (int k = 0; k < 27; ++k)
            writeRawArchive(downloads + QStringLiteral("site%1.ZIP").arg(k, 2, 10, QLatin1Char('0')).toStdString(),
                            {{"x.txt", "x"}});
        // In order of name this file would come before site00.ZIP, so the first item below also
        // shows that it is filtered out.
        writeFile(downloads + "notes.txt", "not an archive");
        auto w = window();
        auto *menu = w->btnDownloads->menu();
        menu->popup(QPoint(10, 10));
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        const QList<QAction *> items = menu->actions();
        QCOMPARE(items.size(), qsizetype(27)); // 25 archives, a separator and "More..."
        QCOMPARE(items.front()->text(), QStringLiteral("site00.ZIP"));
        QCOMPARE(items.at(24)->text(), QStringLiteral("site24.ZIP"));
        QVERIFY(items.at(25)->isSeparator());
        QCOMPARE(items.at(26)->text(), QStringLiteral("More..."));
        // Index 3 is the fourth archive, site03, as the numbering starts at 0.
        items.at(3)->trigger();
        QCOMPARE(root(*w)->text(0), QStringLiteral("site03.ZIP"));
        QCOMPARE(w->Zip()->SelectedArchive(), downloads + "site03.ZIP");
    }

    // The rows differ in the mode button that is pressed and so in the destination the task gets.
    void newMovrelsForCollectsTheDaysDownloads_data()
    {
        QTest::addColumn<bool>("intranet");
        QTest::newRow("Movrel mode: into the day's archive") << false;
        QTest::newRow("intranet mode: into the folder") << true;
    }
    void newMovrelsForCollectsTheDaysDownloads()
    {
        QFETCH(bool, intranet);
        TestHttpServer server;
        // The start page is answered with 404, so the run ends quickly and needs no site to
        // download.
        server.respond("/gone/", HttpResponse::status("404 Not Found"));
        {
            mv::IniFile ini(App().ProfilesFolder + "Site.mvp");
            ini.writeString("Profile", "Profile Name", "Site");
            QVERIFY(ini.save().ok());
        }
        auto w = window();
        QVERIFY(!w->btnAddToSelectedZip->isEnabled());
        auto *special = w->btnNewZip->menu()->findChild<QMenu *>();
        QVERIFY(special);
        special->popup(QPoint(10, 10));
        QTRY_VERIFY(special->isVisible());
        special->hide();
        QAction *today = special->actions().front();
        QCOMPARE(today->text(), QStringLiteral("New - My Movrel's for ") + q(mv::shortDateText(TDateTime::Now())));
        today->trigger();
        const std::string archive = TFormZip::NewMovrelsForPath();
        QVERIFY(mv::startsWith(archive, App().GetDownloadsFolder() + "My Movrels for "));
        // A short date may contain slashes, as in 1/2/2024. None may remain after the folder, or
        // the archive would land in a subfolder.
        QVERIFY(archive.find('/', App().GetDownloadsFolder().size()) == std::string::npos);
        QCOMPARE(w->Zip()->SelectedArchive(), archive);
        QVERIFY(w->btnAddToSelectedZip->isEnabled());
        // Making the day's archive also switches on adding to it; the button and the popup menu
        // item must agree.
        QVERIFY(w->btnAddToSelectedZip->isChecked());
        QVERIFY(w->findChild<QAction *>(QStringLiteral("pmiAddToCurrentZip"))->isChecked());

        (intranet ? w->btnIntranetMode : w->btnMovrelMode)->click();
        // The list of profiles is filled again before the search by name; without a match the
        // index would be -1 and no profile would be chosen.
        w->FillProfiles();
        w->cmbProfile->setCurrentIndex(w->cmbProfile->findText(QStringLiteral("Site")));
        w->cmbURL->setCurrentText(QStringLiteral("http://127.0.0.1:%1/gone/").arg(server.port()));
        w->btnGO->click();
        QCOMPARE(w->TaskList().Rows().size(), size_t(1));
        TMVTask *task = w->TaskList().TaskAt(0);
        QCOMPARE(task->Destination, intranet ? App().GetIntranetFolder() : archive);
        // In Movrel mode the title of the start page must be off; in intranet mode either value
        // passes.
        QVERIFY(!task->Profile.UseStartPageTitle || intranet);
        // The start page is gone: the run ends "Incomplete" and says why.
        QTRY_COMPARE_WITH_TIMEOUT(task->Status, TaskStatus::Incomplete, 60000);
        QVERIFY(mv::startsWith(task->LastError, "The start page could not be downloaded"));

        // Releasing the archive releases the button.
        w->Zip()->tvZip->setFocus();
        action(*w, "miZipClose")->trigger();
        QVERIFY(!w->btnAddToSelectedZip->isEnabled());
        QVERIFY(!w->btnAddToSelectedZip->isChecked());
    }

    // The first instance is this test process; the second is the real program, started as a child
    // process.
    void secondStartHandsItsArchiveToTheFirst()
    {
        const std::string path = siteArchive(m_dir + "handed.zip");
        auto w = window();
        // This has to come before the second start, or the new process would find no first
        // instance to hand its archive to.
        QVERIFY(w->BecomeSingleInstance());
        // Started in the archive's folder with the bare file name, as a file manager may.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the second process start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(q(m_dir));
        second.start(QStringLiteral(MOVREL_GUI_PATH), {QStringLiteral("handed.zip")});
        QVERIFY(second.waitForStarted(10000));
        // QTRY keeps this process's event loop running, which the first instance needs to receive
        // the request. Waiting with waitForFinished() would leave it unable to react.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(w->Zip()->tvZip->topLevelItemCount(), 1, 10000);
        QCOMPARE(root(*w)->text(0), QStringLiteral("handed.zip"));
        // The second process got only "handed.zip", so the full path here shows that the name was
        // resolved against the folder it was started in.
        QCOMPARE(w->Zip()->SelectedArchive(), path);
        QCOMPARE(w->Zip()->lvZip->topLevelItemCount(), 3);
    }
};

// The .moc file included below is needed because both Q_OBJECT classes are declared in this .cpp;
// without it their meta-object code would be missing when linking.
MOVREL_TEST_MAIN(TestZipPage)
#include "tst_uizip.moc"
