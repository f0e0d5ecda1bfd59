// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The Explore page on a task's URL list: rows filled only when painted, the marking commands
// from its menu (marks, states, counters, the list and task files), the mark image toggle,
// and browsing online (the frame page) and offline (a missing archive).
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include "core/MVClasses.h"
#include "core/MVUrlList.h"
#include "platform/MVFiles.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVScheduler.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/MVExplore.h"
#include "ui/MVMain.h"
#include "ui/MVdlgEditTask.h"

using namespace mv::test::zip;

namespace
{

const char Sep[] = "\xC2\xB6"; // the record's field separator

// One record line: state, result, type, (unused), level, referrer, last modified, mark, title, size.
std::string record(int state, const std::string &result, const std::string &type, int level, int mark,
                   const std::string &title, int64_t size)
{
    const std::string fields[] = {std::to_string(state), result, type, "", std::to_string(level), "http://h.test/",
                                  "", std::to_string(mark), title, std::to_string(size), ""};
    std::string line;
    for (const std::string &f : fields)
        line += f + Sep;
    return line;
}

// A task of the General category with a URL list of the given URL/record pairs.
std::string writeTask(const std::string &name, bool intranet, const std::vector<std::pair<std::string, std::string>> &list)
{
    TMVTask task;
    task.FileName = App().TasksFolder + "General/" + name + ".mvt";
    task.Name = name;
    task.URL = list.front().first;
    task.IntranetMode = intranet;
    task.Destination = intranet ? App().GetIntranetFolder() : App().GetDownloadsFolder() + name + ".zip";
    task.Status = TaskStatus::TaskComplete;
    task.Profile.Name = "Custom";
    task.Profile.FileName = task.FileName;
    [&] { QVERIFY(task.Save().ok()); }();
    std::string dwn;
    for (const auto &[url, rec] : list)
        dwn += url + "\r\n" + rec + "\r\n";
    writeFile(mv::changeFileExt(task.FileName, ".dwn"), QByteArray::fromStdString(dwn));
    return task.FileName;
}

std::vector<std::string> recordsOf(const std::string &dwn)
{
    const QList<QByteArray> lines = readFile(dwn).split('\n');
    std::vector<std::string> records;
    for (qsizetype i = 1; i < lines.size(); i += 2)
        records.push_back(lines[i].trimmed().toStdString());
    return records;
}

} // namespace

class TestExplorePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<mv::test::ModalAnswerer> m_modal;

    std::unique_ptr<TFormMovrel> window()
    {
        auto w = std::make_unique<TFormMovrel>();
        w->show();
        QApplication::setActiveWindow(w.get());
        [&] { QVERIFY(QTest::qWaitForWindowActive(w.get())); }();
        return w;
    }

    // Explores a task as the task list's command does, and shows its rows.
    TFormExplore *explore(TFormMovrel &w, const std::string &file)
    {
        // The task editor ("Add a Task") takes the file in under its own name, in its place.
        const QString name = QString::fromStdString(FileBaseName(file));
        m_modal->answer(QMessageBox::Yes); // "A Task with this name already exists..."
        m_modal->onDialog([name](QDialog *d) {
            auto *editor = qobject_cast<TdlgEditTask *>(d);
            if (!editor) {
                d->reject();
                return;
            }
            editor->edTaskName->setText(name);
            // Pressed once the answerer's turn is over: the editor's questions need their own.
            QTimer::singleShot(0, editor, [editor] { editor->btnOKClick(); });
        });
        TMVTask *task = w.TaskList().AddTaskFromFile(file);
        m_modal->texts.removeAll(QStringLiteral("A Task with this name already exists. Do you want to replace it?"));
        [&] { QVERIFY(task); }();
        w.TaskList().SelectOnly(task);
        w.findChild<QAction *>(QStringLiteral("pmiExplore"))->trigger();
        [&] { QCOMPARE(w.CurrentPage(), TFormMovrel::Page::Explore); }();
        return w.Explore();
    }

    static void selectRows(TFormExplore *page, std::initializer_list<int> rows)
    {
        page->lvExplore->clearSelection();
        for (int r : rows)
            page->lvExplore->selectionModel()->select(page->Model().index(r, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void init()
    {
        mv::test::home().renew();
        ResetApp();
        App().SetTempFolder(mv::test::home().path() + "Movrel-temp/");
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
    }
    void cleanup()
    {
        m_modal.reset();
        qunsetenv("BROWSER");
    }

    void largeListFillsOnlyPaintedRows()
    {
        std::vector<std::pair<std::string, std::string>> list;
        for (int k = 0; k < 20000; ++k)
            list.emplace_back("http://h.test/p" + std::to_string(k) + ".htm",
                              record(5, "200 OK", "HTML", 1, 0, "Page " + std::to_string(k), 100 + k));
        const std::string file = writeTask("big", true, list);
        auto w = window();
        TFormExplore *page = explore(*w, file);
        QCOMPARE(page->Model().rowCount(), 20000);
        QTest::qWait(50);
        QTRY_VERIFY(page->Model().FilledRows() > 0);
        QVERIFY2(page->Model().FilledRows() < 200, qPrintable(QString::number(page->Model().FilledRows())));
        // A painted row shows its record's fields in the ten columns.
        const QModelIndex url = page->Model().index(0, 3);
        QCOMPARE(url.data().toString(), u"http://h.test/p0.htm"_qs);
        QCOMPARE(page->Model().index(0, 1).data().toString(), u"Saved"_qs);
        QCOMPARE(page->Model().index(0, 2).data().toString(), u"Page 0"_qs);
        QCOMPARE(page->Model().index(0, 7).data().toString(), u"200 OK"_qs);
        // Scrolling to the end paints (and fills) only the rows shown there.
        page->lvExplore->scrollToBottom();
        QTest::qWait(50);
        QVERIFY(page->Model().FilledRows() < 400);
    }

    void markingCommandsChangeMarksStatesAndFiles()
    {
        const std::string file = writeTask("site",
                                           true,
                                           {{"http://h.test/", record(10, "200 OK", "HTML", 0, 0, "Home", 300)},
                                            {"http://h.test/a.gif", record(5, "200 OK", "Images", 1, 0, "", 40)},
                                            {"http://h.test/gone.htm", record(3, "404 Not Found", "HTML", 1, 0, "", 0)},
                                            {"http://h.test/new.htm", record(0, "", "HTML", 1, 0, "", 0)}});
        auto w = window();
        TFormExplore *page = explore(*w, file);
        TMVTask *task = App().ActiveTask;
        QVERIFY(task);
        QCOMPARE(page->Model().rowCount(), 4);
        const std::string dwn = mv::changeFileExt(file, ".dwn");

        // Nothing selected: every command of the menu is off.
        page->UpdateMenu();
        for (QAction *a : page->popExplore->actions())
            if (a->menu())
                QVERIFY2(!a->isEnabled(), qPrintable(a->text()));

        // Update on a saved and a failed row marks only the saved one.
        selectRows(page, {1, 2});
        page->UpdateMenu();
        w->findChild<QAction *>(QStringLiteral("pmiUpdateSelected"))->trigger();
        std::vector<std::string> records = recordsOf(dwn);
        QCOMPARE(RecordField(records[1], 7), std::string("3"));
        QCOMPARE(RecordField(records[1], 0), std::string("0"));
        QVERIFY(RecordField(records[2], 7) != "3");
        QCOMPARE(RecordField(records[2], 0), std::string("3"));

        // All errors: the failed page waits again, marked for download, out of the error count.
        const int64_t errorsBefore = task->PageErrors;
        w->findChild<QAction *>(QStringLiteral("pmiDownloadAllErrors"))->trigger();
        records = recordsOf(dwn);
        QCOMPARE(RecordField(records[2], 0), std::string("0"));
        QCOMPARE(RecordField(records[2], 7), std::string("1"));
        QCOMPARE(task->PageErrors, errorsBefore - 1);
        TMVTask reread;
        reread.FileName = file;
        reread.Load();
        QCOMPARE(reread.PageErrors, task->PageErrors); // the task file was saved

        // Mapping, All: pages only, the picture keeps its mark.
        w->findChild<QAction *>(QStringLiteral("pmiMapAll"))->trigger();
        records = recordsOf(dwn);
        QCOMPARE(RecordField(records[0], 7), std::string("2"));
        QCOMPARE(RecordField(records[1], 7), std::string("3"));
        // The rows show the new marks.
        QCOMPARE(page->Model().index(0, 1).data().toString(), u"None"_qs);
    }

    void markImageToggleAndRowColours()
    {
        const std::string file = writeTask("toggle",
                                           true,
                                           {{"http://h.test/", record(10, "200 OK", "HTML", 0, 0, "Home", 300)},
                                            {"http://h.test/wait.htm", record(0, "", "HTML", 1, 0, "", 0)}});
        auto w = window();
        TFormExplore *page = explore(*w, file);
        TMVQItem *waiting = page->Model().ItemAt(1);
        TMVQItem *saved = page->Model().ItemAt(0);
        QCOMPARE(page->Model().index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
        QCOMPARE(page->Model().index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0x80));
        auto clickMark = [&](int row) {
            const QRect cell = page->lvExplore->visualRect(page->Model().index(row, 0));
            QTest::mouseClick(page->lvExplore->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 6, cell.center().y()));
        };
        clickMark(1);
        QCOMPARE(int(waiting->Mark()), 1);
        clickMark(1);
        QCOMPARE(int(waiting->Mark()), 0);
        clickMark(0);
        QCOMPARE(int(saved->Mark()), 0); // a saved row is left alone
    }

    void browsingOnlineAndOffline()
    {
        // A browser that notes what it was asked to open.
        const std::string script = mv::test::home().path() + "browser.sh";
        const std::string opened = mv::test::home().path() + "opened.txt";
        writeFile(script, QByteArray::fromStdString("#!/bin/sh\necho \"$1\" > " + opened + "\n"));
        QFile::setPermissions(q(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("BROWSER", QByteArray::fromStdString(script));

        const std::string file
            = writeTask("zipped", false, {{"http://h.test/", record(10, "200 OK", "HTML", 0, 0, "Home", 300)}});
        auto w = window();
        TFormExplore *page = explore(*w, file);
        selectRows(page, {0});
        page->lvExplore->setCurrentIndex(page->Model().index(0, 0));

        App().NoAds = false;
        page->BrowseClick(TFormExplore::BrowseTarget::OnlineIE);
        const std::string frame = App().GetTempFolder() + "Movrel.htm";
        QTRY_COMPARE(readFile(opened).trimmed(), QByteArray::fromStdString(frame));
        QVERIFY(readFile(frame).contains("src=\"http://h.test/\""));
        QVERIFY(readFile(frame).contains("Your browser does not support frames."));

        App().NoAds = true;
        QFile::remove(q(opened));
        page->BrowseClick(TFormExplore::BrowseTarget::OnlineIE);
        QTRY_COMPARE(readFile(opened).trimmed(), QByteArray("http://h.test/"));

        // Offline, the archive of a Movrel-mode task must be there.
        page->BrowseClick(TFormExplore::BrowseTarget::DoubleClick);
        QCOMPARE(m_modal->texts, QStringList{u"Zip file does not exist"_qs});
    }
};

MOVREL_TEST_MAIN(TestExplorePage)
#include "tst_uiexplore.moc"
