// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <set>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVIni.h"
#include "scheduling/MVScheduler.h"
#include "tests/fixtures/TestHome.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/ui/UiTest.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVDropBar.h"
#include "ui/MVMain.h"
#include "ui/MVScheduler.h"
#include "ui/MVdlgAutoMovrel.h"
#include "ui/MVdlgRunTask.h"
#include "ui/MVdlgSelectSkin.h"
#include "ui/MVwizFileZip.h"

using mv::DropBarLogic;
using mv::test::HttpResponse;
using mv::test::TestHttpServer;

namespace
{

// Writes a small profile file whose file name and "Profile Name" are the same, so a test can look
// for its button or menu entry by that one name. QVERIFY returns from this helper alone: a failed
// save marks the test as failed, but the calling test function still goes on.
void writeProfile(const std::string &name)
{
    mv::IniFile ini(App().ProfilesFolder + name + ".mvp");
    ini.writeString("Profile", "Profile Name", name);
    ini.writeInteger("Profile", "Page Location", 1);
    ini.writeInteger("Profile", "Resource Location", 2);
    ini.writeInteger("Profile", "Depth", 0);
    ini.writeBool("Profile", "Use Start Page Title", false);
    QVERIFY(ini.save().ok());
}

// Drops text or files on a widget as a drag from another program would.
void drop(QWidget *target, QMimeData *data)
{
    // The point is in the target's own coordinates. sendEvent hands the event straight to the
    // widget without a hit test, so this works even on the folded bar, which is 2 pixels high and
    // does not contain y = 20.
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // In a real drag Qt delivers the drop to a widget that accepted the drag before it. sendEvent
    // does not enforce that, so the check stands here, and a refused drag ends the helper before
    // the drop is sent.
    QVERIFY(enter.isAccepted());
    // The event does not take over the data. sendEvent returns once the handler is done, so the
    // caller still owns the QMimeData and deletes it afterwards.
    QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

// Renders the button's icon for comparison with fileImage. QImage's equality also looks at size
// and format, hence the common RGB32 format. QIcon scales down to a smaller request, so the size
// asked for has to be that of the picture file.
QImage iconImage(QToolButton *b, QSize size)
{
    return b->icon().pixmap(size).toImage().convertToFormat(QImage::Format_RGB32);
}

// Reads a picture straight from the bundled skins, without the program's own skin lookup, so the
// expected image does not depend on the code under test. A file that cannot be read gives a null
// image.
QImage fileImage(const QString &skin, const char *file)
{
    const QString path = QString::fromStdString(mv::assetFolder()) + QStringLiteral("Skins/") + skin + QLatin1Char('/')
                         + QLatin1String(file);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Takes the addresses the program opens in the default program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were opened, with repeats kept, so a test can compare the whole
    // sequence and not merely which addresses occurred.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler, so it has to stay a
    // slot of that name taking one QUrl. A rename would still compile and be noticed at run time
    // only.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The desktop side of the program: the DropZone while the window is minimised, Auto-Movrel for
// a dropped or pasted address, the skins switched live, and the help and about box.
class TestDesktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_server;
    // Deals with the modal dialogs and message boxes a test causes, and remembers the texts seen.
    // A modal dialog blocks the code that opened it, so a handler has to be registered before the
    // action that brings the dialog up.
    std::unique_ptr<mv::test::ModalAnswerer> m_modal;

    // Asks the running server for its port, so it can be used between initTestCase and
    // cleanupTestCase, while m_server is set.
    QString siteURL() const { return QStringLiteral("http://127.0.0.1:%1/index.htm").arg(m_server->port()); }

private slots:
    // One server serves the whole class. Its recorded requests therefore outlive a single test
    // function, and a test that needs to see new requests has to clear them first.
    void initTestCase()
    {
        m_server = std::make_unique<TestHttpServer>();
        m_server->respond("/index.htm", HttpResponse::ok("<html><title>Drop</title><body>dropped</body></html>"));
    }
    void cleanupTestCase() { m_server.reset(); }

    // Runs before each test function and data row. It renews the home folder and the application
    // state, so that a profile, task or skin left by one test is not the starting point of the
    // next.
    void init()
    {
        mv::test::home().renew();
        ResetApp();
        App().SetFastMode(true);
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
    }
    // Qt Test calls this after a failed test function too, so the answerer does not live on into
    // the next one.
    void cleanup() { m_modal.reset(); }

    void dropBarFoldsAndUnfoldsByThePointer_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<bool>("fold");
        // The bar's left edge is at 1000 on the screen; positions below it are the bar's own.
        QTest::newRow("over the picture") << 40 << 100 << true << false;
        // 200 is the last y that still counts as over the bar; the next row, at 201, is the first
        // that folds it.
        QTest::newRow("at the bottom edge") << 40 << 200 << true << false;
        QTest::newRow("below the bar") << 40 << 201 << true << true;
        QTest::newRow("left of the bar") << -1 << 50 << true << true;
        // The bar is 170 wide, so x = 171 is past its right edge.
        QTest::newRow("right of the bar") << 171 << 50 << true << true;
        // An x of 1040 with the left edge at 1000 is read as a screen position 40 pixels into the
        // bar. Such a move unfolds the bar but does not raise the bevel.
        QTest::newRow("a drag over it, screen position") << 1040 << 100 << false << false;
        // With a screen x the limit of 200 on y is not applied: 400 would fold the bar if it were
        // one of the bar's own positions.
        QTest::newRow("a drag low over it, screen position") << 1040 << 400 << false << false;
    }
    void dropBarFoldsAndUnfoldsByThePointer()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, raise);
        QFETCH(bool, fold);
        const DropBarLogic::Move m = DropBarLogic::mouseMove(x, y, 1000);
        // Unfolding is expected in each row, also where fold is set. The two flags are independent
        // results, so code using a Move must not take them as opposites.
        QVERIFY(m.unfold);
        QCOMPARE(m.raiseBevel, raise);
        QCOMPARE(m.fold, fold);
    }

    void dropBarStepsAndPlace()
    {
        // The bar sits at the top, 60 pixels in from the right edge: 1280 - 170 - 60 = 1050. The
        // second case adds the screen's own left offset, 1920 + 1050 = 2970, so a second monitor
        // is placed correctly too.
        QCOMPARE(DropBarLogic::placement(QRect(0, 0, 1280, 1024)), QPoint(1280 - 170 - 60, 0));
        QCOMPARE(DropBarLogic::placement(QRect(1920, 0, 1280, 1024)), QPoint(1920 + 1280 - 170 - 60, 0));
        // Folding from the full height ends at 2 pixels, unfolding from there at 200 or more.
        int h = DropBarLogic::Height, steps = 0;
        // The step count is a guard: if a step stopped making progress the loop would end and the
        // height check below would fail, instead of the test hanging. The second loop carries the
        // same counter on, up to 200.
        while (!DropBarLogic::folded(h) && steps++ < 100)
            h = DropBarLogic::foldStep(h);
        QCOMPARE(h, 2);
        // A further step at the folded height changes nothing, so folding cannot shrink the bar to
        // zero and leave no strip to point at.
        QCOMPARE(DropBarLogic::foldStep(h), h);
        while (!DropBarLogic::unfolded(h) && steps++ < 200)
            h = DropBarLogic::unfoldStep(h);
        // Unfolding starts from 2, not 0, and so passes 200 and stops at 202. A check for exactly
        // 200 would miss the end.
        QCOMPARE(h, 202);
    }

    void autoMovrelButtonsReadProfilesThenWizardThenCancel()
    {
        QCOMPARE(mv::autoMovrelButtonCaptions({}),
                 QStringList({QStringLiteral("Use Movrel Wizard..."), QStringLiteral("Cancel")}));
        QCOMPARE(mv::autoMovrelButtonCaptions({QStringLiteral("A"), QStringLiteral("B")}),
                 QStringList({QStringLiteral("A"),
                              QStringLiteral("B"),
                              QStringLiteral("Use Movrel Wizard..."),
                              QStringLiteral("Cancel")}));
        // The first argument counts the profiles alone; two rows are added for the wizard and
        // Cancel. With 3 profiles, buttons 25 high and a header of 40 this is 125 + 40 + 16 = 181.
        QCOMPARE(mv::autoMovrelClientHeight(3, 25, 40), 5 * 25 + 40 + 16);
        // U+200B is the zero-width space, which allows a line break without being seen. Taking it
        // out must give back the address unchanged.
        QCOMPARE(mv::wrapAtSlashes(QStringLiteral("http://a/b")).remove(QChar(0x200B)), QStringLiteral("http://a/b"));

        // With no profile files only the wizard and Cancel are offered.
        TdlgAutoMovrel none(QStringLiteral("http://example.invalid/"), mv::profileNames());
        none.show();
        QCOMPARE(none.Buttons().size(), 2);
        QCOMPARE(none.Buttons()[0]->text(), QStringLiteral("Use Movrel Wizard..."));
        // Positions are settled by the layout, which may need the event loop after show, so the
        // order is polled for instead of checked once.
        QTRY_VERIFY(none.Buttons()[0]->y() < none.Buttons()[1]->y());
    }

    void startParametersAreTakenAsADesktopPassesThem_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("taken");
        // Relative paths are expected to resolve against the working directory of the test
        // process, so the row holds wherever the test is started.
        const QString here = QDir::currentPath();
        const auto row = [](const char *name, const char *given, const QString &taken) {
            QTest::newRow(name) << QString::fromLatin1(given) << taken;
        };
        row("address", "http://Example.org/a b", QStringLiteral("http://Example.org/a b"));
        row("https address", "https://example.org/", QStringLiteral("https://example.org/"));
        // The upper-case extension is still taken as a task file, and its spelling is kept. The
        // files named in these rows are not created: the result depends on the text alone.
        row("relative task file", "sub/site.MVT", here + QStringLiteral("/sub/site.MVT"));
        row("absolute archive", "/data/a.zip", QStringLiteral("/data/a.zip"));
        // A file address becomes a plain path, with %20 decoded to a blank. The web address above
        // keeps its blank and its capital letter as given.
        row("file address", "file:///data/My%20Site.mvt", QStringLiteral("/data/My Site.mvt"));
        row("other word", "--classic", QStringLiteral("--classic"));
    }
    void startParametersAreTakenAsADesktopPassesThem()
    {
        QFETCH(QString, given);
        QFETCH(QString, taken);
        QCOMPARE(mv::startParameter(given), taken);
    }

    // A task file passed at start is run; an address opens Auto-Movrel.
    void taskFileParameterRunsTheTask()
    {
        writeProfile("Site");
        QString taskFile;
        {
            TFormMovrel w;
            w.show();
            // Profiles come before the wizard and Cancel, so the front button is a profile:
            // writeProfile has made sure there is at least one. Which one is clicked does not
            // matter here.
            m_modal->onDialog([](QDialog *d) { qobject_cast<TdlgAutoMovrel *>(d)->Buttons().front()->click(); });
            w.HandleParameter(siteURL());
            QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 60000);
            // The path is copied out while the window lives, since the task list belongs to it.
            // The block then destroys this window, and the second one has to work from the file on
            // disk.
            taskFile = QString::fromStdString(w.TaskList().TaskAt(0)->FileName);
            QVERIFY(w.close());
        }
        QVERIFY(QFileInfo::exists(taskFile));
        // Forgets the "Completed" message and, below, the page request of the first run. Without
        // this the checks at the end would be met by the first run, even if the second never
        // started.
        m_modal->clear();
        m_server->clearRequests();
        TFormMovrel w;
        w.show();
        // The task list takes the file in through the task editor ("Add a Task"), answered OK;
        // the task ran before, so the run-mode question follows, answered with Rerun.
        m_modal->onDialog([](QDialog *d) {
            // The two handlers are registered in the order the dialogs appear: editor first,
            // run-mode question second. A failed QVERIFY2 leaves just the lambda, and its message
            // names the class of the dialog that came up instead.
            QPushButton *ok = d->findChild<QPushButton *>(QStringLiteral("btnOK"));
            QVERIFY2(ok, d->metaObject()->className());
            ok->click();
        });
        m_modal->onDialog([](QDialog *d) {
            QVERIFY2(qobject_cast<TdlgRunTask *>(d), d->metaObject()->className());
            // The static_cast relies on the qobject_cast check just above, which leaves the lambda
            // for any other dialog class.
            static_cast<TdlgRunTask *>(d)->rbRerun->click();
            d->findChild<QPushButton *>(QStringLiteral("btnRun"))->click();
        });
        // The path goes out as a file address and back through startParameter, so the test covers
        // the form in which a desktop may pass a file.
        w.HandleParameter(mv::startParameter(QUrl::fromLocalFile(taskFile).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 60000);
        QVERIFY(!m_server->requestsFor("/index.htm").empty());
    }

    // Minimised, the window leaves the DropZone at the top right; restored, it takes it away.
    void minimisingShowsTheDropBarAndRestoringReleasesIt()
    {
        TFormMovrel w;
        w.show();
        QVERIFY(!w.DropBar());
        QAction *restore = w.popMain->findChild<QAction *>(QStringLiteral("pmiRestore"));
        QVERIFY(restore && !restore->isEnabled());
        w.showMinimized();
        // QPointer turns null when the bar is destroyed. This lets the test tell "the window no
        // longer has a bar" from "the bar object is gone", which happen at different moments.
        QPointer<TFormDropBar> bar = w.DropBar();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QVERIFY(restore->isEnabled());
        QVERIFY(bar->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(bar->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(bar->windowTitle(), QStringLiteral("Movrel DropZone"));
        QCOMPARE(bar->width(), 170);
        // The place is worked out from the full screen geometry, not from the area left free by
        // panels, so the bar touches the top edge.
        QCOMPARE(bar->pos(), DropBarLogic::placement(QGuiApplication::primaryScreen()->geometry()));
        QVERIFY(bar->imgDropZone->toolTip().startsWith(QStringLiteral("This is the Movrel DropZone.")));
        // Folding goes on in steps while the event loop runs, so both end states are waited for.
        // Reading the height at once could catch the bar half way.
        QTRY_VERIFY(bar->Folded());
        QCOMPARE(bar->height(), 2);

        // The pointer over it unfolds it; moved away below it, it folds again.
        bar->MouseMoveAt(30, 1);
        QTRY_VERIFY(bar->Unfolded());
        // 250 is more than 200, so this counts as below the bar. The earlier y of 1 lies inside
        // the 2-pixel strip that stays on the screen when the bar is folded.
        bar->MouseMoveAt(30, 250);
        QTRY_VERIFY(bar->Folded());
        // A drag's screen position over it only unfolds it.
        bar->MouseMoveAt(bar->x() + 30, 600);
        // The x includes the bar's own screen position, so the y of 600 does not fold it, as in
        // the data row for a drag low over the bar.
        QTRY_VERIFY(bar->Unfolded());

        // Its Restore button brings the window back, and the bar goes.
        bar->btnRestore->click();
        QVERIFY(!w.isMinimized());
        // The window lets go of the bar at once, while the object itself is deleted later from the
        // event loop; hence the plain check here and the waiting one below.
        QVERIFY(!w.DropBar());
        QTRY_VERIFY(bar.isNull());
        QVERIFY(!restore->isEnabled());
    }

    void dropBarExitClosesTheProgram()
    {
        TFormMovrel w;
        w.show();
        w.showMinimized();
        QPointer<TFormDropBar> bar = w.DropBar();
        QVERIFY(bar);
        bar->btnExit->click();
        // Exit has to hide the main window within the click, though it was minimised and the click
        // came from another top-level window.
        QVERIFY(!w.isVisible());
        QTRY_VERIFY(bar.isNull());
    }

    // A link dropped on the DropZone asks Auto-Movrel; a profile button starts the download.
    void droppedURLOpensAutoMovrelWithAButtonPerProfile()
    {
        writeProfile("Site");
        writeProfile("Another");
        TFormMovrel w;
        w.show();
        // Turns Intranet mode on in the main window before it is minimised. The task made later
        // from the drop has to carry the same mode, which is checked on task->IntranetMode.
        w.btnIntranetMode->click();
        w.showMinimized();
        QVERIFY(w.DropBar());

        // The handler fills these while the dialog exists, and they are compared after the drop
        // has returned. A failed check in the handler would leave the lambda but not the test
        // function.
        QStringList captions;
        QString shownURL;
        int clientHeight = 0, expected = 0;
        m_modal->onDialog([&](QDialog *d) {
            auto *dlg = qobject_cast<TdlgAutoMovrel *>(d);
            QVERIFY(dlg);
            shownURL = dlg->lblURL->text().remove(QChar(0x200B));
            for (QPushButton *b : dlg->Buttons())
                captions << b->text();
            clientHeight = dlg->height();
            // Two is taken off for the wizard and Cancel, as the formula expects the number of
            // profiles. Button and header heights come from the live dialog because they vary with
            // font and style.
            expected = mv::autoMovrelClientHeight(
                int(dlg->Buttons().size()) - 2, dlg->Buttons().front()->height(), dlg->pnlHeader->height());
            // Every button is whole inside the dialog, the profiles' first at the top.
            for (QPushButton *b : dlg->Buttons())
                QVERIFY(dlg->rect().contains(QRect(b->mapTo(dlg, QPoint(0, 0)), b->size())));
            QVERIFY(dlg->Buttons()[0]->y() < dlg->Buttons()[1]->y());
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Auto-Movrel"));
            // The button is found by its caption since other profiles stand in the list too, so
            // its position is not fixed.
            for (QPushButton *b : dlg->Buttons())
                if (b->text() == QStringLiteral("Site")) {
                    b->click();
                    break;
                }
        });
        auto *data = new QMimeData;
        data->setText(siteURL());
        drop(w.DropBar(), data);
        delete data;

        // One button per profile file, in list order (the first start's own profiles among them).
        const QStringList profiles = mv::profileNames();
        QVERIFY(profiles.indexOf(QStringLiteral("Another")) >= 0);
        // "Site" was written first, so this order shows that the list does not simply follow the
        // order in which the files were made.
        QVERIFY(profiles.indexOf(QStringLiteral("Another")) < profiles.indexOf(QStringLiteral("Site")));
        QCOMPARE(captions, profiles + QStringList({QStringLiteral("Use Movrel Wizard..."), QStringLiteral("Cancel")}));
        QCOMPARE(shownURL, siteURL());
        QCOMPARE(clientHeight, expected);
        // The task is made with the chosen profile and runs; the window stays minimised.
        QCOMPARE(w.Scheduler()->lvTasks->topLevelItemCount(), 1);
        TMVTask *task = w.TaskList().TaskAt(0);
        QVERIFY(task);
        QCOMPARE(task->Profile.Name, std::string("Site"));
        QCOMPARE(task->URL, siteURL().toStdString());
        QVERIFY(task->IntranetMode);
        QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 60000);
        QVERIFY(!m_server->requestsFor("/index.htm").empty());
        // Unlike dropped files, a dropped address must not bring the window back, even once the
        // download has finished.
        QVERIFY(w.isMinimized());
    }

    void cancelInAutoMovrelMakesNoTask()
    {
        writeProfile("Site");
        TFormMovrel w;
        w.show();
        m_modal->onDialog([](QDialog *d) {
            auto *dlg = qobject_cast<TdlgAutoMovrel *>(d);
            QVERIFY(dlg);
            // Cancel is the last button whatever the number of profiles, so back() reaches it.
            dlg->Buttons().back()->click();
        });
        w.HandleParameter(siteURL());
        QCOMPARE(w.Scheduler()->lvTasks->topLevelItemCount(), 0);
        // A link handed over by a second start asks the same; other words are ignored.
        bool asked = false;
        m_modal->onDialog([&asked](QDialog *d) {
            asked = qobject_cast<TdlgAutoMovrel *>(d) != nullptr;
            d->reject();
        });
        // The unknown word must open no dialog. The handler registered above is meant for the
        // address handed over next.
        w.HandleSecondStart(QStringLiteral("--unknown"));
        w.HandleSecondStart(siteURL());
        // The question after a second start may come up later from the event loop, so it is waited
        // for. After the drop below, asked is checked at once: that dialog must be over when the
        // drop returns.
        QTRY_VERIFY(asked);
        // So does a link dropped on the window itself.
        asked = false;
        m_modal->onDialog([&asked](QDialog *d) {
            asked = qobject_cast<TdlgAutoMovrel *>(d) != nullptr;
            d->reject();
        });
        auto *data = new QMimeData;
        data->setUrls({QUrl(siteURL())});
        drop(&w, data);
        delete data;
        QVERIFY(asked);
        QCOMPARE(w.Scheduler()->lvTasks->topLevelItemCount(), 0);
        // The list could be empty while a task file was still written. The search goes into
        // subfolders because task files lie in a folder for their category.
        QDirIterator tasks(QString::fromStdString(App().TasksFolder),
                           {QStringLiteral("*.mvt")},
                           QDir::Files,
                           QDirIterator::Subdirectories);
        QVERIFY(!tasks.hasNext());
    }

    // Files dropped on the folded bar bring the window back and go to the file-zip wizard.
    void droppedFilesRestoreTheWindowAndGoToTheWizard()
    {
        TFormMovrel w;
        w.show();
        w.showMinimized();
        QPointer<TFormDropBar> bar = w.DropBar();
        QVERIFY(bar);
        QTRY_VERIFY(bar->Folded());
        const std::string a = mv::test::home().path() + "notes.txt";
        const std::string b = mv::test::home().path() + "picture.png";
        QVERIFY(mv::writeFileAtomic(a, "a").ok());
        QVERIFY(mv::writeFileAtomic(b, "b").ok());
        std::vector<std::set<std::string>> wizards;
        // Taken while the wizard is open. After the drop the window would look restored whichever
        // came first, so the order can be seen only from inside the handler.
        bool restoredFirst = false;
        auto takeWizard = [&](QDialog *d) {
            auto *wizard = qobject_cast<TwizFileZip *>(d);
            QVERIFY(wizard);
            restoredFirst = !w.isMinimized();
            // The model gives a set, so the order in which the files were dropped plays no part in
            // the comparison.
            wizards.push_back(wizard->Model().Files());
            d->reject();
        };
        m_modal->onDialog(takeWizard);
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
        drop(bar, data);
        delete data;
        QCOMPARE(wizards.size(), size_t(1));
        QCOMPARE(wizards[0], (std::set<std::string>{a, b}));
        QVERIFY(restoredFirst);
        QVERIFY(!w.isMinimized());
        QTRY_VERIFY(bar.isNull());

        // One file of another kind goes there too.
        m_modal->onDialog(takeWizard);
        // Calls the window's handler directly, without a drag. A single file that is neither a
        // task nor an archive takes the same way as several files.
        w.HandleDrop({QString::fromStdString(a)});
        QCOMPARE(wizards.size(), size_t(2));
        QCOMPARE(wizards[1], (std::set<std::string>{a}));
    }

    // Ctrl+B: the clipboard's address pops up the right-drop menu, rebuilt from the profiles.
    void pasteURLOffersTheProfilesAndTheWizard()
    {
        writeProfile("Site");
        TFormMovrel w;
        w.show();
        // Blanks before and a line break after the address, as copied text often has them. The
        // task's URL is compared with the bare address further down, so they must be trimmed.
        QApplication::clipboard()->setText(QStringLiteral("  ") + siteURL() + QStringLiteral("\n"));
        QAction *paste = w.findChild<QAction *>(QStringLiteral("miPasteURL"));
        QVERIFY(paste);
        QCOMPARE(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        paste->trigger();
        // The menu pops up without blocking, so no modal handler is needed; the test waits until
        // it is visible.
        QTRY_VERIFY(w.popRightDrop->isVisible());
        QStringList top;
        for (QAction *a : w.popRightDrop->actions())
            if (!a->isSeparator())
                top << a->text();
        QCOMPARE(top,
                 QStringList({QStringLiteral("&Auto Movrel Using Profile"),
                              QStringLiteral("&Movrel using Wizard..."),
                              QStringLiteral("&Cancel")}));
        QMenu *autoMenu = w.popRightDrop->findChild<QMenu *>(QStringLiteral("pmiAutoMovrel"));
        QVERIFY(autoMenu);
        const QList<QAction *> items = autoMenu->actions();
        // The submenu holds one entry more than there are profiles: the first stays hidden and the
        // profiles follow it. The loop below skips it with mid(1), so the rebuild must keep it in
        // place.
        QCOMPARE(items.size(), mv::profileNames().size() + 1);
        QVERIFY(!items[0]->isVisible());
        QStringList shown;
        QAction *site = nullptr;
        for (QAction *a : items.mid(1)) {
            shown << a->text();
            if (a->text() == QStringLiteral("Site"))
                site = a;
        }
        QCOMPARE(shown, mv::profileNames());
        QVERIFY(site);
        // Triggering an action from code does not close the menu it belongs to, so the popup is
        // hidden first and does not stay open over what follows.
        w.popRightDrop->hide();
        site->trigger();
        QCOMPARE(w.Scheduler()->lvTasks->topLevelItemCount(), 1);
        QCOMPARE(w.TaskList().TaskAt(0)->URL, siteURL().toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(m_modal->saw(QStringLiteral("Movrel Task Completed.")), 60000);
    }

    // Clicking through skins shows each at once; Cancel comes back to the skin before.
    void skinDialogSwitchesLiveAndCancelRestores()
    {
        TFormMovrel w;
        w.show();
        QCOMPARE(App().Skin, std::string("Default"));
        const QImage before = iconImage(w.btnGO, QSize(32, 20));
        QCOMPARE(before, fileImage(QStringLiteral("Default"), "go.bmp"));

        QStringList listed;
        QString selected;
        // Pictures and setting are captured while the dialog is open, since Cancel undoes them and
        // nothing of the live switch could be seen afterwards.
        QImage whileEmber, statusEmber;
        std::string settingEmber;
        m_modal->onDialog([&](QDialog *d) {
            auto *dlg = qobject_cast<TdlgSelectSkin *>(d);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Select Skin"));
            for (int k = 0; k < dlg->lbSkins->count(); ++k)
                listed << dlg->lbSkins->item(k)->text();
            selected = dlg->lbSkins->currentItem() ? dlg->lbSkins->currentItem()->text() : QString();
            // Harbour is clicked before Ember, so the pictures caught below also show that a
            // second switch replaces the first.
            for (const char *name : {"Harbour", "Ember"}) {
                QListWidgetItem *item = dlg->lbSkins->findItems(QLatin1String(name), Qt::MatchExactly).value(0);
                QVERIFY(item);
                // visualItemRect is in viewport coordinates, so the click goes to the viewport;
                // sent to the list itself it would be off by the frame. A real click is used to
                // test the connection to the handler as well.
                const QRect r = dlg->lbSkins->visualItemRect(item);
                QTest::mouseClick(dlg->lbSkins->viewport(), Qt::LeftButton, {}, r.center());
            }
            whileEmber = iconImage(w.btnGO, QSize(32, 20));
            statusEmber =
                w.Status()->btnRun->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_RGB32);
            // The setting is already stored while skins are tried out, not just the picture
            // changed. That is why Cancel has to write the old name back.
            settingEmber = ReadSetting("Settings", "Skin", std::string());
            dlg->btnCancel->click();
        });
        // trigger() returns after the modal dialog has closed, so the captured values are complete
        // from here on.
        w.findChild<QAction *>(QStringLiteral("miSelectSkin"))->trigger();

        QVERIFY(listed.contains(QStringLiteral("Default")));
        QVERIFY(listed.contains(QStringLiteral("Harbour")));
        QVERIFY(listed.contains(QStringLiteral("Ember")));
        QCOMPARE(selected, QStringLiteral("Default"));
        QCOMPARE(settingEmber, std::string("Ember"));
        QCOMPARE(whileEmber, fileImage(QStringLiteral("Ember"), "go.bmp"));
        // Guards the test itself: if both skins had the same picture, the comparison above would
        // pass without any switch.
        QVERIFY(whileEmber != before);
        QCOMPARE(statusEmber, fileImage(QStringLiteral("Ember"), "run.bmp"));
        // Cancel: the setting and every button are the skin's before the dialog.
        QCOMPARE(App().Skin, std::string("Default"));
        QCOMPARE(ReadSetting("Settings", "Skin", std::string()), std::string("Default"));
        QCOMPARE(iconImage(w.btnGO, QSize(32, 20)), before);

        // OK keeps the skin clicked last.
        m_modal->onDialog([](QDialog *d) {
            auto *dlg = qobject_cast<TdlgSelectSkin *>(d);
            QListWidgetItem *item = dlg->lbSkins->findItems(QStringLiteral("Harbour"), Qt::MatchExactly).value(0);
            // Selecting an item from code is not a click, so lbSkinsClick is called by hand to
            // apply the skin.
            dlg->lbSkins->setCurrentItem(item);
            dlg->lbSkinsClick();
            dlg->btnOK->click();
        });
        w.miSelectSkinClick();
        QCOMPARE(App().Skin, std::string("Harbour"));
        QCOMPARE(iconImage(w.btnGO, QSize(32, 20)), fileImage(QStringLiteral("Harbour"), "go.bmp"));
    }

    void skinSettingOfAMissingFolderSelectsNothing()
    {
        App().SetSkin("Gone");
        TdlgSelectSkin dlg;
        dlg.show();
        // At least the three bundled skins are listed. The setting names none of them, and the
        // dialog must leave the list unselected instead of falling back to the first row.
        QVERIFY(dlg.lbSkins->count() >= 3);
        QVERIFY(dlg.lbSkins->selectedItems().isEmpty());
        // The buttons still get pictures: those of the skin Default.
        QCOMPARE(mv::skinFile("go.bmp"),
                 QString::fromStdString(mv::assetFolder()) + QStringLiteral("Skins/Default/go.bmp"));
    }

    // A skin of the person's own that lacks pictures borrows those of Default.
    void halfMadeSkinBorrowsTheMissingPictures()
    {
        const QString own = QString::fromStdString(mv::programDataFolder()) + QStringLiteral("Skins/Half/");
        QVERIFY(QDir().mkpath(own));
        // Ember's picture is used so that the skin's own go.bmp can be told from the one Default
        // would lend.
        QVERIFY(QFile::copy(QString::fromStdString(mv::assetFolder()) + QStringLiteral("Skins/Ember/go.bmp"),
                            own + QStringLiteral("go.bmp")));
        TFormMovrel w;
        w.show();
        m_modal->onDialog([](QDialog *d) {
            auto *dlg = qobject_cast<TdlgSelectSkin *>(d);
            QListWidgetItem *item = dlg->lbSkins->findItems(QStringLiteral("Half"), Qt::MatchExactly).value(0);
            QVERIFY(item);
            dlg->lbSkins->setCurrentItem(item);
            dlg->lbSkinsClick();
            dlg->btnOK->click();
        });
        w.miSelectSkinClick();
        QCOMPARE(App().Skin, std::string("Half"));
        QCOMPARE(iconImage(w.btnGO, QSize(32, 20)), fileImage(QStringLiteral("Ember"), "go.bmp"));
        // The skin has no map.bmp, so this button shows Default's picture while btnGO shows the
        // skin's own: the fallback works file by file, not for the skin as a whole.
        QCOMPARE(iconImage(w.btnMap, QSize(30, 20)), fileImage(QStringLiteral("Default"), "map.bmp"));
        QVERIFY(!iconImage(w.btnHelp, QSize(24, 24)).isNull());
    }

    void helpOpensTheBundledPagesAndTheMakersSite()
    {
        TFormMovrel w;
        w.show();
        QAction *contents = w.findChild<QAction *>(QStringLiteral("miContents"));
        QVERIFY(contents);
        QCOMPARE(contents->shortcut(), QKeySequence(Qt::Key_F1));
        QVERIFY(QFileInfo::exists(mv::helpFile(QStringLiteral("index.htm"))));
        // Every page the contents link to is bundled.
        QFile index(mv::helpFile(QStringLiteral("index.htm")));
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(index.readAll());
        // Leaves out addresses with "#" or ":", that is, jumps within a page and links with a
        // scheme, so what it captures are names of files beside the index.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
        int links = 0;
        for (auto it = link.globalMatch(html); it.hasNext(); ++links)
            QVERIFY2(QFileInfo::exists(mv::helpFile(it.next().captured(1))), qPrintable(html));
        // If the page's markup changed and the pattern matched nothing, the loop would pass
        // without checking a thing; the minimum count catches that.
        QVERIFY(links >= 5);
        // Contents and F1's button open the bundled index; the maker's pages hang below one address.
        UrlCatcher catcher;
        // With a handler set for the scheme, Qt calls the catcher instead of starting a browser,
        // so the test opens nothing outside itself.
        for (const char *scheme : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
        contents->trigger();
        w.btnHelp->click();
        QMenu *help = w.findChild<QMenu *>(QStringLiteral("miHelp"));
        for (QAction *a : help->actions())
            if (a->text() == QStringLiteral("Movrel &Tour...")
                || a->text() == QStringLiteral("Halvermont Home &Page..."))
                a->trigger();
        // URL handlers are set for the whole process, not for this window, so they are taken away
        // again before the test goes on.
        for (const char *scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        const QUrl indexURL = QUrl::fromLocalFile(mv::helpFile(QStringLiteral("index.htm")));
        // Compared as a sequence: F1's action, the help button, then the two menu entries in menu
        // order. Moving those entries in the menu changes the expected list.
        QCOMPARE(catcher.urls,
                 QList<QUrl>({indexURL,
                              indexURL,
                              QUrl(QStringLiteral("https://movrel.example/tour/")),
                              QUrl(QStringLiteral("https://movrel.example/"))}));

        m_modal->onDialog([](QDialog *d) {
            auto *version = d->findChild<QLabel *>(QStringLiteral("lblVersion"));
            QVERIFY(version);
            QCOMPARE(version->text(), QStringLiteral("Version 2.47 (Build 80) (22 October 1998)"));
            auto *logo = d->findChild<QLabel *>(QStringLiteral("imgLogo"));
            QVERIFY(logo && !logo->pixmap().isNull());
            d->accept();
        });
        w.miAboutClick();
    }
};

MOVREL_TEST_MAIN(TestDesktop)
#include "tst_uidesktop.moc"
