// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The main window's ways into the task editor, the profile editor and the options dialog, and
// the menu items that open them.
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "archive/MVRecentZips.h"
#include "core/MVClasses.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVScheduler.h"
#include "ui/MVMain.h"
#include "ui/MVOptions.h"
#include "ui/MVScheduler.h"
#include "ui/MVdlgEditProfile.h"
#include "ui/MVdlgEditTask.h"

namespace
{

// Opens the task editor, the profile editor and the options dialog as modal dialogs on the stack,
// and refreshes whatever in the window depends on their result. EditTaskDialog only returns an
// answer and leaves the list to its caller, while pmiEditClick edits the selected row and redraws
// it. buildEditorCommands adds its actions to menus that it finds by object name, so it has to run
// after those menus, the task list and the toolbar button have been created.
QAction *namedAction(const QString &caption, const char *name, QObject *parent, const QKeySequence &keys = {})
{
    auto *a = new QAction(caption, parent);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty())
        a->setShortcut(keys);
    return a;
}

// Matches the object name, not the caption, and returns null when the bar has no such menu, so a
// caller can leave its items out.
QMenu *topMenu(QMenuBar *bar, const char *name)
{
    for (QAction *a : bar->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String(name))
            return a->menu();
    return nullptr;
}

} // namespace

// The answer is filled in even after Cancel, so callers must test ok before they use the other
// fields.
TTaskEditAnswer TFormMovrel::EditTaskDialog(TMVTask &task, const std::string &caption)
{
    TdlgEditTask dialog(this);
    dialog.SetTask(&task, QString::fromStdString(caption));
    dialog.RecentURLs = [this] { return m_recentURLs.Items(); };
    TTaskEditAnswer answer;
    answer.ok = dialog.exec() == QDialog::Accepted;
    answer.replaceExisting = dialog.ReplaceExisting();
    answer.category = dialog.Model().cmbTaskCategory;
    return answer;
}

void TFormMovrel::pmiEditClick()
{
    TMVTask *task = m_taskList->SelectedTask();
    // The enabled state is worked out afresh here, because the menu item shows it only as of the
    // last updateTaskCommands.
    if (!task || !m_taskList->UpdateCommands(m_run->Running()).Edit)
        return;
    TdlgEditTask dialog(this);
    dialog.SetTask(task, QStringLiteral("Edit Task"));
    dialog.RecentURLs = [this] { return m_recentURLs.Items(); };
    if (dialog.exec() == QDialog::Accepted) {
        if (dialog.CategoryChanged()) {
            // The list moves to the task's new category and takes the task in from its file there.
            App().SetLastCategory(dialog.Model().cmbTaskCategory);
            m_taskList->FillCategories();
            m_taskList->cmbCategoryChange(dialog.Model().cmbTaskCategory);
            m_formScheduler->FormShow();
        } else {
            m_taskList->ShowTaskRow(task);
        }
    }
    m_formScheduler->UpdateCommands();
}

// The empty profile name takes CreateQuickTask down its custom branch, which opens the task
// editor, so the empty address can be filled in there.
void TFormMovrel::NewDownloadTask(bool intranet)
{
    CreateQuickTask(std::string(), std::string(), false, intranet);
}

// FillProfiles runs whatever exec returned, so the profile box is refilled even after the editor
// was cancelled.
void TFormMovrel::miProfilesEditorClick()
{
    TdlgEditProfile dialog(this);
    dialog.exec();
    FillProfiles();
}

void TFormMovrel::miPreferencesClick()
{
    TdlgOptions dialog(this);
    // Both history callbacks act at once while the dialog is open, so Cancel does not bring the
    // entries back. The addresses are copied first because the loop removes them from the list
    // they came from.
    dialog.OnClearURLHistory = [this] {
        const std::vector<std::string> items = m_recentURLs.Items();
        for (const std::string &url : items)
            m_recentURLs.Remove(url);
        m_recentURLs.Save();
        cmbURL->clear();
    };
    dialog.OnClearFileHistory = [] { mv::recentZipFiles().Clear(); };
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new limit is applied before Save, so what is stored already keeps to it.
    m_recentURLs.SetMaximum(App().MaxURLHistory);
    m_recentURLs.Save();
    SetModeHints();
}

void TFormMovrel::buildEditorCommands()
{
    // The new download task: the toolbar button's click, and File > New.
    btnNewZip->setPopupMode(QToolButton::MenuButtonPopup);
    connect(btnNewZip, &QToolButton::clicked, this, [this] { NewDownloadTask(false); });
    // The same action goes into the button's menu and into File > New, so F7 belongs to one action
    // and both places share its state.
    QAction *newTask = namedAction(QStringLiteral("&Download Task..."), "miNewDownloadTask", this, Qt::Key_F7);
    connect(newTask, &QAction::triggered, this, [this] { NewDownloadTask(false); });
    // value(0) gives null for an empty menu, and insertAction with null appends, so this works
    // with or without items in popNew.
    popNew->insertAction(popNew->actions().value(0), newTask);
    if (QMenu *file = topMenu(menuBar(), "miFile"))
        for (QAction *a : file->actions())
            if (a->menu() && a->text() == QStringLiteral("&New")) {
                a->menu()->insertAction(a->menu()->actions().value(0), newTask);
                break;
            }
    if (QMenu *view = topMenu(menuBar(), "miView")) {
        // "&Options" may exist already with "&Select Skin..." in it: Preferences goes first, and
        // the profile editor before the submenu.
        QMenu *options = view->findChild<QMenu *>(QStringLiteral("miOptions"));
        if (!options) {
            options = view->addMenu(QStringLiteral("&Options"));
            options->setObjectName(QStringLiteral("miOptions"));
        }
        QAction *profiles = namedAction(QStringLiteral("Profiles Editor..."), "miProfilesEditor", view);
        connect(profiles, &QAction::triggered, this, &TFormMovrel::miProfilesEditorClick);
        // Both inserts go directly before the submenu, so the later one ends up nearer to it:
        // separator, Profiles Editor, Options.
        view->insertSeparator(options->menuAction());
        view->insertAction(options->menuAction(), profiles);
        QAction *preferences = namedAction(QStringLiteral("&Preferences..."), "miPreferences", options);
        connect(preferences, &QAction::triggered, this, &TFormMovrel::miPreferencesClick);
        options->insertAction(options->actions().value(0), preferences);
    }
    if (popMain) {
        QAction *options = namedAction(QStringLiteral("&Options..."), "pmiOptions", popMain);
        connect(options, &QAction::triggered, this, &TFormMovrel::miPreferencesClick);
        popMain->insertAction(m_pmiRestore, options);
    }
    // The task list asks for the editor through this callback, which gives the dialog the main
    // window as its parent.
    m_taskList->OnEditTask = [this](TMVTask &task, const std::string &caption) {
        return EditTaskDialog(task, caption);
    };
}
