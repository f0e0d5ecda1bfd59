// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/MVDropDownComboBox.h"
#include "ui/MVGuiUserInterface.h"
#include "ui/MVRuleWidgets.h"
#include "ui/MVSchedule.h"
#include "ui/MVdlgEditFileType.h"
#include "ui/MVdlgEditTask.h"
#include "ui/MVdlgEditURLFilter.h"
#include "ui/MVdlgUserNamePassword.h"

namespace
{

// Writes a profile with chosen rules. The file type ".gif" and the filter "[AL]news" are fixed, so
// a dialog filled from it has "All" file types off and exactly one include filter.
void writeProfile(const std::string &name, int pageLocation, int resourceLocation, int depth, int parser)
{
    mv::IniFile ini(App().ProfilesFolder + name + ".mvp");
    ini.writeString("Profile", "Profile Name", name);
    ini.writeInteger("Profile", "Page Location", pageLocation);
    ini.writeInteger("Profile", "Resource Location", resourceLocation);
    ini.writeInteger("Profile", "Depth", depth);
    ini.writeInteger("Profile", "Aggressive Parser", parser);
    ini.writeString("Profile", "File Types", ".gif");
    ini.writeString("Profile", "URL Filters Include", "[AL]news");
    QVERIFY(ini.save().ok());
}

// A task of the "General" category, in Movrel mode, with a URL list file beside it.
std::unique_ptr<TMVTask> savedTask(const std::string &name)
{
    // The caller owns the task, while a dialog given it by SetTask works on the raw pointer, so
    // the task has to outlive the dialog. The result is null if either file could not be written.
    auto task = std::make_unique<TMVTask>();
    task->FileName = App().TasksFolder + "General/" + name + ".mvt";
    task->Name = name;
    task->URL = "http://127.0.0.1:1/" + name + "/";
    task->Destination = App().GetDownloadsFolder() + name + ".zip";
    task->Profile.Name = "Custom";
    // A "Custom" profile points at the task's own file instead of a separate .mvp file.
    task->Profile.FileName = task->FileName;
    // Starts out scheduled, so the schedule test can show that the editor opens on "Don't
    // schedule" regardless.
    task->Status = TaskStatus::Scheduled;
    task->Schedule = "Now";
    if (!task->Save().ok() || !mv::writeFileAtomic(App().TasksFolder + "General/" + name + ".dwn", "list").ok())
        return nullptr;
    return task;
}

// Finds a group by its exact text or, with an extension given, that extension within the group.
// Gives null if there is no match. Items are looked up afresh where the tree may have been
// rebuilt, as older pointers would no longer be valid.
QTreeWidgetItem *treeItem(QTreeWidget *tree, const QString &group, const QString &ext = {})
{
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *gi = tree->topLevelItem(g);
        if (gi->text(0) != group)
            continue;
        if (ext.isEmpty())
            return gi;
        for (int e = 0; e < gi->childCount(); ++e)
            if (gi->child(e)->text(0) == ext)
                return gi->child(e);
    }
    return nullptr;
}

// A null group gives an empty list, so a group that is missing shows up as a failed comparison and
// not as a crash.
QStringList extensionsOf(QTreeWidgetItem *group)
{
    QStringList list;
    for (int e = 0; group && e < group->childCount(); ++e)
        list << group->child(e)->text(0);
    return list;
}

} // namespace

// The task editor, the file type tree and the URL filter lists, driven as a person drives them.
class TestTaskEditor : public QObject
{
    Q_OBJECT

    mv::GuiUserInterface m_ui;
    // Answers the message boxes and dialogs that the editor opens, and collects their texts in the
    // order shown, so a refusal can be checked by its wording.
    std::unique_ptr<mv::test::ModalAnswerer> m_modal;

private slots:
    void init()
    {
        mv::test::home().renew();
        ResetApp();
        FirstRunSetup(); // the file type groups
        // savedTask writes its files straight into this folder, so it has to be there before a
        // test begins.
        mv::forceDirectories(App().TasksFolder + "General/");
        // From here on the program's questions and messages go through the GUI interface, where
        // the answerer can meet them. Without it the checks on m_modal->texts would have nothing
        // to look at.
        SetUI(&m_ui);
        m_modal = std::make_unique<mv::test::ModalAnswerer>();
    }
    void cleanup()
    {
        m_modal.reset();
        // The global pointer refers to a member of this object, so it is cleared after each test
        // and set again in init.
        SetUI(nullptr);
    }

    void newTaskProposesNamesWithCounters()
    {
        // The archive and the task file of the plain name both exist, so "example" is taken and
        // the proposal has to move on to the first counter, "example(0)".
        QVERIFY(mv::writeFileAtomic(App().GetDownloadsFolder() + "example.zip", "x").ok());
        QVERIFY(mv::writeFileAtomic(App().TasksFolder + "General/example.mvt", "[Task]\n").ok());
        TMVTask task;
        TdlgEditTask dialog;
        dialog.SetTask(&task, QStringLiteral("Create New Task"));
        dialog.show();
        // Typed key by key, as the proposals are made while the address changes. Name and archive
        // have to fit the complete text at the end, not one of the stages on the way.
        QTest::keyClicks(dialog.cmbURL->lineEdit(), QStringLiteral("www.example.com/"));
        QCOMPARE(dialog.edTaskName->text(), QStringLiteral("example(0)"));
        QCOMPARE(dialog.edFileName->text(), QString::fromStdString(App().GetDownloadsFolder() + "example(0).zip"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create New Task"));

        // Editing a task's address leaves its name and its archive alone.
        std::unique_ptr<TMVTask> edited = savedTask("kept");
        TdlgEditTask edit;
        // SetTask without a caption means an existing task is being edited. That is what keeps the
        // proposals from overwriting its name and its destination.
        edit.SetTask(edited.get());
        edit.show();
        edit.cmbURL->lineEdit()->clear();
        QTest::keyClicks(edit.cmbURL->lineEdit(), QStringLiteral("www.other.org/"));
        QCOMPARE(edit.edTaskName->text(), QStringLiteral("kept"));
        QCOMPARE(edit.edFileName->text(), QString::fromStdString(edited->Destination));
    }

    void addressIsNormalisedOrRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // empty: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("no scheme, no final slash") << QStringLiteral("127.0.0.1:8/docs/guide") << QStringLiteral("http://127.0.0.1:8/docs/guide/") << QStringLiteral("");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x.gif") << QStringLiteral("")
                             << QStringLiteral("Invalid URL.\nNOTE: https && ftp not supported in this version of Movrel.");
        // Refused for its scheme alone: the row further down has an https address accepted once
        // the modern web box is checked.
        QTest::newRow("https without modern web") << QStringLiteral("https://127.0.0.1/") << QStringLiteral("")
                                                  << QStringLiteral("Invalid URL.\nNOTE: https && ftp not supported in this version of Movrel.");
        QTest::newRow("https with modern web") << QStringLiteral("HTTPS://127.0.0.1:8/a") << QStringLiteral("https://127.0.0.1:8/a/") << QString();
        QTest::newRow("a blank") << QStringLiteral("htp:/broken url") << QString()
                                 << QStringLiteral("A valid Internet address (URL) is required");
        // Port numbers end at 65535, so 99999 makes the address invalid although its form is
        // right.
        QTest::newRow("a bad port") << QStringLiteral("127.0.0.1:99999") << QString()
                                    << QStringLiteral("A valid Internet address (URL) is required");
        QTest::newRow("nothing") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("A valid Internet address (URL) is required");
    }
    void addressIsNormalisedOrRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        std::unique_ptr<TMVTask> task = savedTask("site");
        TdlgEditTask dialog;
        dialog.SetTask(task.get());
        dialog.show();
        dialog.cmbURL->setEditText(typed);
        // The row's name decides whether the box is clicked, so renaming that row means changing
        // the text here as well.
        if (QByteArray(QTest::currentDataTag()) == "https with modern web")
            dialog.cbModernWeb->click();
        dialog.btnOKClick();
        if (shown.isEmpty()) {
            QCOMPARE(m_modal->texts, QStringList{message});
            // Rejected is also what result() gives for a dialog that has not been finished. The
            // check thus says that OK did not accept the dialog, not that Cancel was pressed.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // A refused address must leave the task as it was, so the values may be written to it
            // only after the checks have passed.
            QCOMPARE(task->URL, std::string("http://127.0.0.1:1/site/"));
        } else {
            QVERIFY2(m_modal->texts.isEmpty(), qPrintable(m_modal->texts.join(QLatin1Char('|'))));
            // The corrected address goes back into the box as well as into the task, so what the
            // person sees is what was stored.
            QCOMPARE(dialog.cmbURL->currentText(), shown);
            QCOMPARE(QString::fromStdString(task->URL), shown);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
    }

    void destinationIsChecked_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        const QString home = QString::fromStdString(mv::test::home().path());
        // A missing extension is completed, dl/site to dl/site.zip, while a missing folder in the
        // next row is refused: the program does not guess a folder.
        QTest::newRow("zip without extension") << true << home + QStringLiteral("dl/site") << home + QStringLiteral("dl/site.zip");
        QTest::newRow("zip without folder") << true << QStringLiteral("site.zip") << QString();
        // There is a folder and an extension but no name between them, so this is refused although
        // the text ends in ".zip".
        QTest::newRow("zip that is only an extension") << true << home + QStringLiteral("dl/.zip") << QStringLiteral("");
        // A folder is stored with a final slash, so web becomes web/ and file names can be
        // appended to it directly.
        QTest::newRow("intranet folder") << false << home + QStringLiteral("web") << home + QStringLiteral("web/");
        QTest::newRow("intranet without folder") << false << QStringLiteral("web") << QStringLiteral("");
    }
    void destinationIsChecked()
    {
        QFETCH(bool, zip);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        std::unique_ptr<TMVTask> task = savedTask("site");
        // Kept for the refused rows, where the destination has to be the same after OK as before
        // it.
        const std::string before = task->Destination;
        TdlgEditTask dialog;
        dialog.SetTask(task.get());
        dialog.show();
        (zip ? dialog.rbZip : dialog.rbIntranet)->click();
        (zip ? dialog.edFileName : dialog.edIntranetFolder)->setText(typed);
        dialog.btnOKClick();
        if (stored.isEmpty()) {
            // One message and no more, in whichever mode: the wording follows the radio button
            // chosen, zip or intranet.
            QCOMPARE(m_modal->texts.size(), qsizetype(1));
            QVERIFY(m_modal->texts.front().startsWith(zip ? QStringLiteral("A valid Zip filename is required.")
                                                          : QStringLiteral("A valid Intranet Folder is required.")));
            QCOMPARE(task->Destination, before);
        } else {
            QVERIFY(m_modal->texts.isEmpty());
            QCOMPARE(QString::fromStdString(task->Destination), stored);
            QCOMPARE(task->IntranetMode, !zip);
            // A second task object is loaded from the same file, which shows that OK saved the
            // destination and did not merely change the object in memory.
            TMVTask reread;
            reread.FileName = task->FileName;
            reread.Load();
            QCOMPARE(QString::fromStdString(reread.Destination), stored);
        }
    }

    void profileFillsRulesAndAnyChangeMeansCustom()
    {
        // Page location 0 and resource location 1 reappear as the indexes of the checked radio
        // buttons, depth 3 as "this page and 3 levels", and parser 2 as the parser box checked
        // with "entire page".
        writeProfile("Narrow", 0, 1, 3, 2);
        std::unique_ptr<TMVTask> task = savedTask("site");
        TdlgEditTask dialog;
        dialog.SetTask(task.get());
        dialog.show();
        QCOMPARE(dialog.cmbProfile->currentText(), QStringLiteral("Custom"));
        dialog.cmbProfile->setCurrentIndex(dialog.cmbProfile->findText(QStringLiteral("Narrow")));
        // Setting the index from code is not a choice by the person, so the change handler is
        // called by hand to load the profile into the controls.
        dialog.cmbProfileChange();
        QVERIFY(dialog.rbPageLocation[0]->isChecked());
        QVERIFY(dialog.rbResourceLocation[1]->isChecked());
        QVERIFY(dialog.rbThisPageAnd->isChecked());
        QCOMPARE(dialog.edLevels->value(), 3);
        QVERIFY(dialog.cbAggressiveParser->isChecked());
        QVERIFY(dialog.rbEntirePage->isChecked());
        QCOMPARE(dialog.IncFilters->lbFilters->count(), 1);
        QVERIFY(!dialog.FileTypes->cbAll->isChecked());
        QCOMPARE(treeItem(dialog.FileTypes->tvFileTypes, QStringLiteral("Images"), QStringLiteral(".gif"))->checkState(0),
                 Qt::Checked);
        // Filling the controls changes many of them, and none of those changes may count as one by
        // the person. Otherwise the box would jump to "Custom" while the profile is being loaded.
        QCOMPARE(dialog.cmbProfile->currentText(), QStringLiteral("Narrow"));

        // Each kind of rule change switches the box to "Custom".
        const std::vector<std::function<void()>> changes = {
            [&] { dialog.rbPageLocation[2]->click(); },
            [&] { dialog.edLevels->setValue(5); },
            [&] { dialog.cbAggressiveParser->click(); },
            [&] { dialog.FileTypes->cbAll->click(); },
            [&] { dialog.cbRename->click(); },
            [&] {
                // Remove works on the current row, so the single filter has to be selected first.
                dialog.IncFilters->lbFilters->setCurrentRow(0);
                dialog.IncFilters->btnRemove->click();
            },
            [&] {
                // The profile has ".gif" alone, so checking ".jpg" is a real change to its rules.
                treeItem(dialog.FileTypes->tvFileTypes, QStringLiteral("Images"), QStringLiteral(".jpg"))
                    ->setCheckState(0, Qt::Checked);
            },
        };
        // The profile is loaded again before each change. That resets the box to "Narrow" and
        // undoes the change before, so each kind is tested by itself.
        for (size_t k = 0; k < changes.size(); ++k) {
            dialog.cmbProfile->setCurrentIndex(dialog.cmbProfile->findText(QStringLiteral("Narrow")));
            dialog.cmbProfileChange();
            changes[k]();
            // The index goes into the message because the changes have no names; k = 3, for
            // example, is the click on "All" file types.
            QVERIFY2(dialog.cmbProfile->currentText() == QStringLiteral("Custom"), qPrintable(QString::number(k)));
        }

        // "Custom" brings back the defaults: current site, anywhere, all levels, scripts only.
        dialog.cmbProfile->setCurrentIndex(0);
        // Entry 0 is "Custom". Choosing it must wipe out all that "Narrow" and the changes left
        // behind, including the include filter.
        dialog.cmbProfileChange();
        QVERIFY(dialog.rbPageLocation[1]->isChecked());
        QVERIFY(dialog.rbResourceLocation[2]->isChecked());
        QVERIFY(dialog.rbAllLevels->isChecked());
        QVERIFY(dialog.cbAggressiveParser->isChecked());
        QVERIFY(dialog.rbScriptOnly->isChecked());
        QVERIFY(dialog.FileTypes->cbAll->isChecked());
        QCOMPARE(dialog.IncFilters->lbFilters->count(), 0);
        dialog.btnOKClick();
        QCOMPARE(task->Profile.Name, std::string("Custom"));
        QCOMPARE(task->Profile.PageLocation, 1);
        // All levels are stored as a depth of -1, while 0 and up are real depths. In the same way,
        // an empty list of file types means all of them.
        QCOMPARE(task->Profile.Depth, -1);
        QVERIFY(task->Profile.FileTypes.empty());
    }

    void addingATaskOfAnExistingNameAsks()
    {
        std::unique_ptr<TMVTask> existing = savedTask("site");
        // The file lies outside the tasks folder, so adding it means writing it to
        // General/site.mvt, where a task of that name already exists.
        const std::string outside = mv::test::home().path() + "incoming/site.mvt";
        mv::forceDirectories(mv::extractFilePath(outside));
        TMVTask task;
        task.FileName = outside;
        task.Name = "site";
        task.URL = "http://127.0.0.1:1/new/";
        task.Destination = App().GetDownloadsFolder() + "new.zip";
        QVERIFY(task.Save().ok());
        TdlgEditTask dialog;
        dialog.SetTask(&task, QStringLiteral("Add a Task"));
        dialog.show();
        // For a task being added, the name in the file ("site") gives way to the proposal. The
        // test therefore types "site" to bring about the clash.
        QCOMPARE(dialog.edTaskName->text(), QStringLiteral("127_0")); // proposed from the address
        dialog.edTaskName->setText(QStringLiteral("site"));
        m_modal->answer(QMessageBox::No);
        dialog.btnOKClick();
        QCOMPARE(m_modal->texts, QStringList{QStringLiteral("A Task with this name already exists. Do you want to replace it?")});
        QVERIFY(!dialog.ReplaceExisting());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Clears the recorded question before the same dialog is confirmed a second time: after
        // "No" it is still usable and asks again.
        m_modal->clear();
        m_modal->answer(QMessageBox::Yes);
        dialog.btnOKClick();
        QVERIFY(dialog.ReplaceExisting());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Read back from the place of the old task. The address has to be the new one, which shows
        // that the file was replaced and not just the question answered.
        TMVTask reread;
        reread.FileName = App().TasksFolder + "General/site.mvt";
        reread.Load();
        QCOMPARE(reread.URL, std::string("http://127.0.0.1:1/new/"));
    }

    void categoryChangeMovesTheFiles()
    {
        std::unique_ptr<TMVTask> task = savedTask("site");
        TdlgEditTask dialog;
        dialog.SetTask(task.get());
        dialog.show();
        QCOMPARE(dialog.cmbTaskCategory->currentText(), QStringLiteral("General"));
        // The category is typed and has no folder yet, so OK has to create "Work" before it can
        // move anything there.
        dialog.cmbTaskCategory->setEditText(QStringLiteral("Work"));
        dialog.btnOKClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.CategoryChanged());
        const std::string tasks = App().TasksFolder;
        QVERIFY(!mv::fileExists(tasks + "General/site.mvt"));
        // The URL list belongs to the task and has to move with it. If it stayed behind, the task
        // would lose its list, and a later task of the same name in General would find a foreign
        // one.
        QVERIFY(!mv::fileExists(tasks + "General/site.dwn"));
        QVERIFY(mv::fileExists(tasks + "Work/site.mvt"));
        QCOMPARE(mv::readWholeFile(tasks + "Work/site.dwn").value(), std::string("list"));
        QCOMPARE(task->FileName, tasks + "Work/site.mvt");
        // The object in memory has to follow the move too, or the next save would write the task
        // back to the old folder.
        QCOMPARE(task->DwnFile(), tasks + "Work/site.dwn");

        // A category that is no folder name is refused before anything moves.
        TdlgEditTask again;
        again.SetTask(task.get());
        again.show();
        // The category becomes part of a path, so "../elsewhere" would lead out of the tasks
        // folder.
        again.cmbTaskCategory->setEditText(QStringLiteral("../elsewhere"));
        again.btnOKClick();
        QCOMPARE(again.result(), int(QDialog::Rejected));
        QCOMPARE(m_modal->texts.size(), qsizetype(1));
        QVERIFY(mv::fileExists(tasks + "Work/site.dwn"));
    }

    void scheduleTakesTheOnceOffMoment()
    {
        std::unique_ptr<TMVTask> task = savedTask("site");
        const QDate date(2031, 7, 14);
        const QTime time(6, 30, 0);
        // Used for both dialogs below. It fills in the moment and presses OK as a person would;
        // any other dialog class fails the check and is left unanswered by it.
        auto pick = [&](QDialog *d) {
            auto *schedule = qobject_cast<TdlgSchedule *>(d);
            QVERIFY(schedule);
            schedule->dtAtDate->setDate(date);
            schedule->dtAtTime->setTime(time);
            schedule->btnOK->click();
        };
        {
            TdlgEditTask dialog;
            dialog.SetTask(task.get());
            dialog.show();
            QVERIFY(dialog.rbDontSchedule->isChecked()); // whatever the task's schedule was
            m_modal->onDialog(pick);
            dialog.btnScheduleClick();
            QVERIFY(dialog.rbScheduleAt->isChecked());
            // The schedule text is shown and stored in the short form of the default locale, so
            // the expected text is built the same way and the test passes under any locale.
            const QString text = QLocale().toString(date, QLocale::ShortFormat) + QLatin1Char(' ')
                                 + QLocale().toString(time, QLocale::ShortFormat);
            QCOMPARE(dialog.edSchedule->text(), text);
            dialog.btnOKClick();
            QCOMPARE(task->Status, TaskStatus::Scheduled);
            QCOMPARE(QString::fromStdString(task->Schedule), text);
            // The next run is written in a fixed form, month/day/year with two digits, whatever
            // the locale. Unlike the schedule text, it can be read back on a machine with other
            // settings.
            QCOMPARE(task->NextRun.ToTaskText(), std::string("07/14/31 06:30:00"));
        }
        {
            // A time picked, then "Don't schedule this task": unscheduled at OK.
            TdlgEditTask dialog;
            dialog.SetTask(task.get());
            dialog.show();
            m_modal->onDialog(pick);
            dialog.btnScheduleClick();
            // Undoes the choice just made. The radio button that is checked at OK decides, so the
            // time already picked must not be stored.
            dialog.rbDontSchedule->click();
            dialog.btnOKClick();
            QCOMPARE(task->Status, TaskStatus::Unscheduled);
            QCOMPARE(task->Schedule, std::string());
        }
    }

    void accountDialogKeepsItsFields()
    {
        std::unique_ptr<TMVTask> task = savedTask("site");
        TdlgEditTask dialog;
        dialog.SetTask(task.get());
        dialog.show();
        // Checking the box with empty fields asks for the account; Cancel clears the box again.
        dialog.cbUserNamePassword->click();
        // The answerer has no handler yet, so the account dialog is closed without an account. The
        // box must not stay checked when there are no credentials behind it.
        QVERIFY(!dialog.cbUserNamePassword->isChecked());
        m_modal->onDialog([](QDialog *d) {
            auto *account = qobject_cast<TdlgUserNamePassword *>(d);
            QVERIFY(account);
            account->edUserName->setText(QStringLiteral("ann"));
            // Checked between the two fields: a name without a password must not be enough to
            // confirm.
            QVERIFY(!account->btnOK->isEnabled()); // both fields are needed
            account->edPassword->setText(QStringLiteral("secret"));
            account->btnOK->click();
        });
        dialog.cbUserNamePassword->click();
        QVERIFY(dialog.cbUserNamePassword->isChecked());
        dialog.btnOKClick();
        QCOMPARE(task->UserName, std::string("ann"));
        QCOMPARE(task->Password, std::string("secret"));
        TdlgEditTask off;
        off.SetTask(task.get());
        off.show();
        // A second dialog on the same task: the box is derived from the account stored in the
        // task, and this time it starts checked.
        QVERIFY(off.cbUserNamePassword->isChecked());
        // Unchecking opens no dialog. At OK both fields are emptied, so no password stays behind
        // in a task that no longer uses an account.
        off.cbUserNamePassword->click();
        off.btnOKClick();
        QCOMPARE(task->UserName, std::string());
        QCOMPARE(task->Password, std::string());
    }

    void fileTypeTreeRules()
    {
        // Written before the dialog is made, since the tree is built from these settings. The text
        // has no closing ";" on purpose: ".txt" is stored but does not count as an extension yet.
        WriteSetting(FileTypesKey, "Docs", std::string(".docx;.doc;.txt"));
        TMVTask task;
        TdlgEditTask dialog;
        dialog.SetTask(&task, QStringLiteral("Create New Task"));
        dialog.show();
        QTreeWidget *tree = dialog.FileTypes->tvFileTypes;
        // A new task has no file types listed, which means "All" is checked. This click unchecks
        // it and makes the tree usable.
        dialog.FileTypes->cbAll->click();
        // Text after the last ";" is no extension.
        QCOMPARE(extensionsOf(treeItem(tree, QStringLiteral("Docs"))), (QStringList{QStringLiteral(".docx"), QStringLiteral(".doc")}));

        // A group with some extensions selected clears at a press, and selects all at the next.
        treeItem(tree, QStringLiteral("Images"), QStringLiteral(".gif"))->setCheckState(0, Qt::Checked);
        QTreeWidgetItem *images = treeItem(tree, QStringLiteral("Images"));
        QCOMPARE(images->checkState(0), Qt::PartiallyChecked);
        // Setting the group to checked stands for a press on a partly checked box. The program
        // turns it into a clear, so the state found afterwards is the opposite of the one set
        // here.
        images->setCheckState(0, Qt::Checked);
        // The group is looked up again after each press instead of going on with the old pointer,
        // as the tree may have made new items.
        images = treeItem(tree, QStringLiteral("Images"));
        QCOMPARE(images->checkState(0), Qt::Unchecked);
        for (int e = 0; e < images->childCount(); ++e)
            QCOMPARE(images->child(e)->checkState(0), Qt::Unchecked);
        images->setCheckState(0, Qt::Checked);
        images = treeItem(tree, QStringLiteral("Images"));
        QCOMPARE(images->checkState(0), Qt::Checked);
        for (int e = 0; e < images->childCount(); ++e)
            QCOMPARE(images->child(e)->checkState(0), Qt::Checked);

        // The built-in groups and extensions cannot be deleted.
        for (const auto &[group, ext] : {std::pair{"HTML", ""}, {"HTML", ".htm"}, {"Images", ".jpeg"}, {"Images", ""}}) {
            // Pairs with no extension select the group itself, the others an extension in it.
            // Delete has to be off for both kinds.
            tree->setCurrentItem(treeItem(tree, QLatin1String(group), QLatin1String(ext)));
            QVERIFY2(!dialog.FileTypes->btnDelete->isEnabled(), group);
        }

        // Deleting ".doc" leaves ".docx", which begins with it.
        tree->setCurrentItem(treeItem(tree, QStringLiteral("Docs"), QStringLiteral(".doc")));
        QVERIFY(dialog.FileTypes->btnDelete->isEnabled());
        m_modal->answer(QMessageBox::Yes);
        dialog.FileTypes->btnDeleteClick();
        QCOMPARE(m_modal->texts, QStringList{QStringLiteral("Are you sure you want to delete the .doc file type?")});
        // The ".doc" entry goes as a whole, with its ";". Searching for the bare text would hit
        // ".docx" first and damage it. The unfinished ".txt" at the end is kept as it was.
        QCOMPARE(ReadSetting(FileTypesKey, "Docs", std::string()), std::string(".docx;.txt"));
        QCOMPARE(extensionsOf(treeItem(tree, QStringLiteral("Docs"))), QStringList{QStringLiteral(".docx")});

        // The file type dialog completes the last extension with its ";", and both show.
        tree->setCurrentItem(treeItem(tree, QStringLiteral("Docs")));
        m_modal->onDialog([](QDialog *d) {
            auto *edit = qobject_cast<TdlgEditFileType *>(d);
            QVERIFY(edit);
            QCOMPARE(edit->windowTitle(), QStringLiteral("Edit File Type"));
            // The dialog shows the stored text, including the ".txt" that the tree leaves out. OK
            // then adds the closing ";", and that is what makes ".txt" appear in the tree below.
            QCOMPARE(edit->edExtensions->text(), QStringLiteral(".docx;.txt"));
            edit->btnOK->click();
        });
        dialog.FileTypes->btnEditClick();
        QCOMPARE(ReadSetting(FileTypesKey, "Docs", std::string()), std::string(".docx;.txt;"));
        QCOMPARE(extensionsOf(treeItem(tree, QStringLiteral("Docs"))), (QStringList{QStringLiteral(".docx"), QStringLiteral(".txt")}));
        // The selection survives the rebuild.
        QCOMPARE(treeItem(tree, QStringLiteral("Images"), QStringLiteral(".gif"))->checkState(0), Qt::Checked);

        // With "All" checked the profile holds no file types, whatever the tree shows.
        dialog.FileTypes->cbAll->click();
        // The selection in the tree is still there but locked. The empty list checked at the end
        // thus comes from "All", not from a cleared tree.
        QVERIFY(!tree->isEnabled());
        dialog.cmbURL->setEditText(QStringLiteral("http://127.0.0.1:1/"));
        dialog.rbIntranet->click();
        dialog.btnOKClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(task.Profile.FileTypes.empty());
    }

    void filterRulesAndTheirExplanations()
    {
        TMVTask task;
        TdlgEditTask dialog;
        dialog.SetTask(&task, QStringLiteral("Create New Task"));
        dialog.show();
        QString shown;
        // Makes a handler that types the given text and presses OK. The handler runs after this
        // call has returned, so text and replace are captured by value; shown is a local of the
        // test and is captured by reference.
        auto type = [&shown](const QString &text, bool replace) {
            return [&shown, text, replace](QDialog *d) {
                auto *filter = qobject_cast<TdlgEditURLFilter *>(d);
                QVERIFY(filter);
                shown = filter->lblExplanation->text();
                if (replace)
                    filter->edURLFilter->clear();
                // When adding, OK may be off only as long as the field is empty. When replacing,
                // the field has just been cleared, so this check is skipped.
                QVERIFY(replace || !filter->btnOK->isEnabled() || !filter->edURLFilter->text().isEmpty());
                filter->edURLFilter->insert(text);
                filter->btnOK->click();
            };
        };
        m_modal->onDialog(type(QStringLiteral("cgi"), false));
        dialog.ExFilters->pmiAddClick("[AL]");
        // The exclude list and the "[AL]" prefix together choose the wording: "All links" from the
        // prefix, "MUST NOT ... any" from the list.
        QCOMPARE(shown, QStringLiteral("All links MUST NOT contain any of the following characters, words or phrases. "
                                       "Separate each with a comma."));
        m_modal->onDialog(type(QStringLiteral("docs"), false));
        dialog.IncFilters->pmiAddClick("[AL]");
        m_modal->onDialog(type(QStringLiteral("news"), false));
        dialog.IncFilters->pmiAddClick("[PL]");
        QCOMPARE(dialog.IncFilters->lbFilters->count(), 2);
        // The rule is stored with its prefix in front, and new rules go to the end of the list, so
        // "[PL]news" is in row 1.
        QCOMPARE(dialog.IncFilters->lbFilters->item(1)->text(), QStringLiteral("[PL]news"));
        // Adding a rule does not select it, and without a selection there is nothing for Edit to
        // work on.
        QVERIFY(!dialog.IncFilters->btnEditFilter->isEnabled());
        // Editing the "[PL]" rule in a list that also holds "[AL]" explains page links.
        dialog.IncFilters->lbFilters->setCurrentRow(1);
        QVERIFY(dialog.IncFilters->btnEditFilter->isEnabled());
        // The field is cleared first here, so the prefix has to be typed along with the new word.
        m_modal->onDialog(type(QStringLiteral("[PL]press"), true));
        dialog.IncFilters->btnEditClick();
        // The wording follows the prefix of the rule being edited. Judging by the first rule of
        // the list, "[AL]docs", would explain all links instead of page links.
        QCOMPARE(shown, QStringLiteral("All PAGE links MUST contain all of the following characters, words or phrases. "
                                       "Separate each with a comma."));
        QCOMPARE(dialog.IncFilters->lbFilters->item(1)->text(), QStringLiteral("[PL]press"));
        dialog.cmbURL->setEditText(QStringLiteral("http://127.0.0.1:1/"));
        dialog.btnOKClick();
        // The rules reach the task at OK, in the order of the list and with their prefixes. The
        // edited rule has replaced "[PL]news" instead of being added beside it.
        QCOMPARE(task.Profile.IncludeFilters, (std::vector<std::string>{"[AL]docs", "[PL]press"}));
        QCOMPARE(task.Profile.ExcludeFilters, std::vector<std::string>{"[AL]cgi"});
    }
};

MOVREL_TEST_MAIN(TestTaskEditor)
#include "tst_uieditors.moc"
