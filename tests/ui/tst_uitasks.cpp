// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/MVGuiUserInterface.h"
#include "ui/MVSchedule.h"
#include "ui/MVScheduler.h"
#include "ui/MVdlgRunTask.h"

namespace
{

void saveTask(const std::string &name, TaskStatus status, int64_t errors = 0)
{
    // The object is gone when the function returns; what remains is its file, from which a task
    // list built later gets its rows. Save the tasks before showing a page that is to list them.
    TMVTask task;
    task.FileName = App().TasksFolder + "General/" + name + ".mvt";
    task.Name = name;
    task.URL = "http://127.0.0.1:1/" + name + "/";
    task.IntranetMode = true;
    task.Destination = App().GetIntranetFolder();
    task.Status = status;
    task.PageErrors = errors;
    task.Server = "Apache";
    task.Profile.Name = "Custom";
    task.Profile.FileName = task.FileName;
    QVERIFY(task.Save().ok());
}

TDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    // Date and time are encoded separately and added to make one moment.
    return TDateTime::EncodeDate(y, mo, d) + TDateTime::EncodeTime(h, mi, s);
}

} // namespace

// The Tasks page over the task list, and the run and schedule dialogs.
class TestTasksPage : public QObject
{
    Q_OBJECT

    mv::GuiUserInterface m_ui;
    // Created anew for each test and destroyed after it, so the texts it has collected from
    // message boxes never carry over from one test to the next.
    std::unique_ptr<mv::test::ModalAnswerer> m_modal;

private slots:
    void initTestCase()
    {
        SetUI(&m_ui);
        // Fixed formats make the expected texts below hold on any machine, whatever its regional
        // settings.
        mv::setUserDateTimeFormats(mv::DateTimeFormats{"MM/dd/yyyy", "HH:mm:ss", "HH:mm"});
    }
    void cleanupTestCase() { SetUI(nullptr); }
    void init()
    {
        // Each test starts with a fresh home folder, so tasks saved by an earlier one do not
        // appear in its list. The application state is reset after the folder is renewed, not
        // before.
        mv::test::home().renew();
        ResetApp();
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
    }
    void cleanup() { m_modal.reset(); }

    void rowsShowStateImagesAndColours()
    {
        // The prefixes a to d put the names in the same order as the rows expected below. Change a
        // name and the table may have to be reordered too.
        saveTask("a-idle", TaskStatus::Unscheduled);
        saveTask("b-scheduled", TaskStatus::Scheduled);
        saveTask("c-zipped", TaskStatus::Zipped);
        saveTask("d-stopped", TaskStatus::DownloadStopped);
        TMVTaskList list;
        TFormScheduler page(list);
        page.show();
        page.FormShow();
        QTreeWidget *lv = page.lvTasks;
        QCOMPARE(lv->columnCount(), 12);
        QCOMPARE(lv->headerItem()->text(0), QStringLiteral("Task Name"));
        QCOMPARE(lv->headerItem()->text(11), QStringLiteral("Download Method"));
        QCOMPARE(lv->columnWidth(1), 200);
        QCOMPARE(lv->topLevelItemCount(), 4);
        // The image number is read from the first column's user role, while the colour and the
        // status text are read from the third column.
        struct Expect {
            const char *name;
            int image;
            QColor color;
            const char *status;
        };
        // Listing turns a stopped task into an incomplete one.
        const Expect rows[] = {{"a-idle", 0, QColor(128, 128, 128), "Unscheduled"},
                               {"b-scheduled", 2, QColor(128, 128, 128), "Scheduled"},
                               {"c-zipped", 0, QColor(0, 0, 128), "Zipped!"},
                               {"d-stopped", 0, QColor(128, 128, 128), "Incomplete"}};
        for (int r = 0; r < 4; ++r) {
            QTreeWidgetItem *item = page.ItemAt(r);
            QCOMPARE(item->text(0), QLatin1String(rows[r].name));
            QCOMPARE(item->data(0, Qt::UserRole).toInt(), rows[r].image);
            QCOMPARE(item->foreground(2).color(), rows[r].color);
            QCOMPARE(item->text(2), QLatin1String(rows[r].status));
        }
        // A running task is olive with the running image.
        TMVTask *task = list.TaskAt(0);
        // The row has to follow from the save alone: the page is not told to reload before its
        // colour and image are compared again.
        task->Status = TaskStatus::Downloading;
        (void)task->Save();
        QCOMPARE(page.ItemAt(0)->foreground(0).color(), QColor(128, 128, 0));
        QCOMPARE(page.ItemAt(0)->data(0, Qt::UserRole).toInt(), 1);

        // The buttons follow the first selected row.
        page.ItemAt(1)->setSelected(true);
        // The second row is the scheduled task, which can be browsed but neither run nor deleted.
        QVERIFY(!page.btnRun->isEnabled() && !page.btnDelete->isEnabled() && page.btnBrowse->isEnabled());
        // The selection is cleared first because the buttons go by the first selected row. With
        // the scheduled row still selected, the zipped one below it would have no effect.
        lv->clearSelection();
        page.ItemAt(2)->setSelected(true);
        QVERIFY(page.btnRun->isEnabled() && page.btnSchedule->isEnabled() && !page.btnStop->isEnabled());
        lv->clearSelection();
        // With nothing selected there is no task to browse, so the button goes off.
        QVERIFY(!page.btnBrowse->isEnabled());
    }

    void failedRenameRevertsTheCaption()
    {
        saveTask("alpha", TaskStatus::Unscheduled);
        saveTask("beta", TaskStatus::Unscheduled);
        TMVTaskList list;
        TFormScheduler page(list);
        page.show();
        page.FormShow();
        page.ItemAt(1)->setSelected(true);
        page.ItemAt(1)->setText(0, QStringLiteral("alpha")); // as the in-place editor commits it
        // Exactly one message: putting the old caption back changes the item's text again, and
        // that must not count as another rename.
        QCOMPARE(m_modal->texts.size(), qsizetype(1));
        QVERIFY(m_modal->texts.front().contains(QStringLiteral("File already exists.")));
        QCOMPARE(page.ItemAt(1)->text(0), QStringLiteral("beta"));
        // The task behind the row keeps its name too, so list and page still agree after the
        // refusal.
        QCOMPARE(list.TaskAt(1)->Name, std::string("beta"));
        // A free name goes through on the same path, and the task's file takes the new name with
        // it.
        page.ItemAt(1)->setText(0, QStringLiteral("gamma"));
        QCOMPARE(page.ItemAt(1)->text(0), QStringLiteral("gamma"));
        QVERIFY(mv::fileExists(App().TasksFolder + "General/gamma.mvt"));
    }

    void hintsOverImageAndCaption()
    {
        saveTask("hinted", TaskStatus::Scheduled);
        TMVTaskList list;
        TFormScheduler page(list);
        page.resize(800, 300);
        page.show();
        page.FormShow();
        // The item's rectangle and the mapping to the screen are reliable once the window is
        // really shown.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRect cell = page.lvTasks->visualItemRect(page.ItemAt(0));
        auto hintAt = [&](int x) {
            const QPoint pos(x, cell.center().y());
            // The help event is built by hand, which avoids waiting for the mouse to rest. It goes
            // to the viewport, where item views receive such events, and its position is in
            // viewport coordinates.
            QHelpEvent event(QEvent::ToolTip, pos, page.lvTasks->viewport()->mapToGlobal(pos));
            QCoreApplication::sendEvent(page.lvTasks->viewport(), &event);
            // An empty string stands for no hint at all, so a missing tooltip fails the comparison
            // instead of matching an old text.
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Eight pixels into the cell lies the state image, which is explained by the status word.
        // Sixty pixels in lies the caption, which shows the task's details.
        QCOMPARE(hintAt(cell.left() + 8), QStringLiteral("Scheduled"));
        QCOMPARE(hintAt(cell.left() + 60), QString::fromStdString(TMVTaskList::TaskHint(*list.TaskAt(0))));
        // The line above compares the hint with the function that may well produce it; this one
        // pins the beginning of the text itself.
        QVERIFY(hintAt(cell.left() + 60).startsWith(QStringLiteral("Task Name: hinted\nURL: ")));
    }

    void runDialogFollowsTheLastResult_data()
    {
        // The status travels through the table as an int and is cast back to its enum in the test.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("recovery");
        QTest::newRow("incomplete") << int(TaskStatus::Incomplete) << 0
                                    << QStringLiteral(
                                           "This task was previously run but is incomplete.  Do you want to:")
                                    << false;
        QTest::newRow("complete") << int(TaskStatus::TaskComplete) << 0
                                  << QStringLiteral("This task has successfully run to completion.  Do you want to:")
                                  << false;
        // The errors decide this case: the task is finished, but 2 failed pages change the
        // question and enable the recovery choice.
        QTest::newRow("failed URLs") << int(TaskStatus::Zipped) << 2
                                     << QStringLiteral("This task has run to completion but contains some URL's. which "
                                                       "failed to download.  Do you want to:")
                                     << true;
    }
    void runDialogFollowsTheLastResult()
    {
        QFETCH(int, status);
        QFETCH(int, errors);
        QFETCH(QString, question);
        QFETCH(bool, recovery);
        TMVTask task;
        task.Name = "Site";
        task.Server = "Apache";
        task.Status = TaskStatus(status);
        task.PageErrors = errors;
        TdlgRunTaskModel model;
        // The model is filled from the task before the dialog is built on it, as the dialog's
        // title, question and choices are checked right after construction.
        model.FormShow(task);
        TdlgRunTask dialog(model);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Movrel - Run Task (Site)"));
        QCOMPARE(dialog.Label1->text(), question);
        QCOMPARE(dialog.rbSmartRecovery->isEnabled(), recovery);
        // Nothing marks a site as able to update, so Smart Update is never offered.
        QVERIFY(!dialog.rbSmartUpdate->isEnabled());
        QCOMPARE(dialog.lblServerSupport->text(),
                 QStringLiteral("This website resides on a Apache Web server which does not support Smart Update."));
        // Resume is the choice of a new dialog in all three cases, even for a task that has
        // already completed.
        QVERIFY(dialog.rbResume->isChecked());
        QCOMPARE(dialog.lblDesc->text(), QStringLiteral("Resumes the task from where it was last stopped."));
        QCOMPARE(dialog.btnRun->text(), QStringLiteral("&Run"));
        // Picking another choice changes the description at once, and ChosenRunMode() follows
        // without the dialog being accepted.
        QTest::mouseClick(dialog.rbRerun, Qt::LeftButton);
        QCOMPARE(dialog.lblDesc->text(), QStringLiteral("Reruns the task again from the start."));
        QCOMPARE(dialog.ChosenRunMode(), RunMode::Rerun);

        // The handler is registered first because Ask() runs a modal dialog and does not return
        // until something closes it. Cancelling is expected to give the default answer.
        m_modal->onDialog([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); });
        QCOMPARE(TdlgRunTask::Ask(model, nullptr), TRunDialogAnswer());
        m_modal->onDialog([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnRun"))->click(); });
        // Ask() answers Resume although Rerun was chosen in the dialog above: the choice belongs
        // to that dialog and is not carried over through the shared model.
        QCOMPARE(TdlgRunTask::Ask(model, nullptr), TRunDialogAnswer(RunMode::Resume));
    }

    void scheduleDialogComputesItsTexts()
    {
        const TDateTime monday = at(2024, 1, 1, 7, 59, 0); // a Monday
        TdlgSchedule dialog;
        // The clock is replaced before the dialog is shown, so the texts it computes start from
        // this fixed moment.
        dialog.Now = [monday] { return monday; };
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Schedule Task"));
        QVERIFY(dialog.rbAt->isChecked());
        // The labels carry a leading space and the model's text does not. Date and time are
        // separated by two spaces in both.
        QCOMPARE(dialog.lblSchedule->text(), QStringLiteral(" Run once at 01/01/2024  07:59:00"));
        QCOMPARE(dialog.lblNextRun->text(), QStringLiteral(" Next Run: 01/01/2024  07:59:00"));
        QCOMPARE(dialog.Model().ScheduleText, std::string("Once at 01/01/2024  07:59:00"));

        // Typing into the hours edit selects "Every" and corrects a value above 23.
        dialog.edHours->clear();
        // The keys arrive one at a time: 3 is accepted, and the 0 makes it 30, which is cut to 23.
        QTest::keyClicks(dialog.edHours, QStringLiteral("30"));
        QVERIFY(dialog.rbEvery->isChecked());
        QCOMPARE(dialog.edHours->text(), QStringLiteral("23"));
        // The old text is selected so that typing replaces it; 75 then exceeds the highest minute
        // and becomes 59.
        dialog.edMins->selectAll();
        QTest::keyClicks(dialog.edMins, QStringLiteral("75"));
        QCOMPARE(dialog.edMins->text(), QStringLiteral("59"));
        QCOMPARE(dialog.Model().ScheduleText, std::string("Every 23 hours, 59 mins"));
        QCOMPARE(dialog.lblSchedule->text(), QStringLiteral(" Run every 23 hours, 59 mins"));

        // Weekly on Monday at 08:00 from Monday 07:59 is that same Monday.
        dialog.dtWeeklyAt->setTime(QTime(8, 0, 0));
        QVERIFY(dialog.rbWeekly->isChecked());
        // The boxes run from Monday at index 0 to Sunday at index 6. Sunday is ticked first, yet
        // the text names Monday first, so the days are listed in week order and not in the order
        // of the clicks.
        QTest::mouseClick(dialog.cbDays[6], Qt::LeftButton); // Sun
        QTest::mouseClick(dialog.cbDays[0], Qt::LeftButton); // Mon
        QCOMPARE(dialog.Model().ScheduleText, std::string("Weekly every Mon, Sun at 08:00:00"));
        QCOMPARE(dialog.lblSchedule->text(), QStringLiteral(" Run every Mon, Sun of every week at 08:00:00"));
        // The time has not yet passed, being one minute after 07:59, so the next run falls on the
        // same day and not a week later.
        QCOMPARE(dialog.lblNextRun->text(), QStringLiteral(" Next Run: 01/01/2024  08:00:00"));

        // Without a day the dialog warns and stays open.
        QTest::mouseClick(dialog.cbDays[6], Qt::LeftButton);
        QTest::mouseClick(dialog.cbDays[0], Qt::LeftButton);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(m_modal->texts,
                 QStringList{QStringLiteral("A least one day must be selected for a weekly schedule.")});
        QVERIFY(dialog.isVisible());
        // Rejected is also the result of a dialog that has not been closed yet, so the check for
        // visibility above is the one that proves it stayed open.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // One day is enough for OK to succeed. The time of 08:00 set earlier has survived the
        // refused attempt.
        QTest::mouseClick(dialog.cbDays[2], Qt::LeftButton); // Wed
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Model().ScheduleText, std::string("Weekly every Wed at 08:00:00"));
    }
};

MOVREL_TEST_MAIN(TestTasksPage)
#include "tst_uitasks.moc"
