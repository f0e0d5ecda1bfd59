// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The main window's ways into new tasks: the address row, pasted and dropped addresses, and the
// parameters of this start and of later ones.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "scheduling/MVQuickTask.h"
#include "scheduling/MVRunControl.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVMain.h"
#include "ui/MVdlgAutoMovrel.h"
#include "ui/MVSingleInstance.h"
#include "ui/MVZip.h"

namespace
{

// Turns addresses and files from the address row, the clipboard, drops and program parameters into
// tasks or opened archives. Addresses end in CreateQuickTask, which either opens the task editor
// or saves the task without asking. A pasted or dropped address first waits in m_droppedURL, cut
// to 255 characters, until the user has chosen a profile in the pop-up or the dialog. Files are
// told apart by extension: .mvt opens as a task and .zip as an archive, and any other drop goes to
// the zip wizard.
bool hasExtension(const QString &item, const char *ext)
{
    return item.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}

} // namespace

// Returns true only when the task has reached the list; false means that no task could be made,
// the editor was cancelled or saving failed. The custom branch adds the edited task to the list
// directly, while a named profile goes through AddTask, which saves it first. The address joins
// the history only after success.
bool TFormMovrel::CreateQuickTask(const std::string &url, const std::string &profileName, bool map, bool intranet)
{
    const std::string address = url;
    // "Custom" (or no profile) goes through the task editor, which checks the address itself.
    const bool custom = profileName.empty() || profileName == mv::CustomProfileName;
    TQuickTaskPlace place;
    // With an archive selected and "Add future downloads to currently selected zip" down, a
    // Movrel-mode task downloads into that archive.
    if (m_formZip->ArchiveSelected() && btnAddToSelectedZip->isChecked())
        place.targetArchive = m_formZip->SelectedArchive();
    // The leading :: is needed because this member function hides the free function of the same
    // name.
    std::unique_ptr<TMVTask> task = ::CreateQuickTask(address, profileName, map, intranet, place);
    if (!task)
        return false;
    if (custom) {
        if (!EditTaskDialog(*task, "Create New Task").ok)
            return false;
        TMVTask *added = task.get(); // the list keeps the object
        m_taskList->AddTask(std::move(task));
        m_recentURLs.Add(added->URL);
        FormActivate();
        ShowPage(Page::Tasks);
        return true;
    }
    // Copied now, because AddTask takes the task over and it can no longer be read afterwards.
    const std::string startURL = task->URL;
    if (!AddTask(std::move(task)))
        return false;
    m_recentURLs.Add(startURL);
    FormActivate();
    ShowPage(Page::Tasks);
    return true;
}

// The profile text is passed on as shown, so "Custom" leads to the task editor and any other name
// creates the task at once. An address of blanks only is ignored.
void TFormMovrel::btnGOClick()
{
    const std::string url = cmbURL->currentText().trimmed().toStdString();
    if (url.empty())
        return;
    CreateQuickTask(url, cmbProfile->currentText().toStdString(), false, btnIntranetMode->isChecked());
}

// Same as btnGOClick but for the map flag, so a change to how the address row is read belongs in
// both.
void TFormMovrel::btnMapClick()
{
    const std::string url = cmbURL->currentText().trimmed().toStdString();
    if (url.empty())
        return;
    CreateQuickTask(url, cmbProfile->currentText().toStdString(), true, btnIntranetMode->isChecked());
}

// Only stores the setting. btnGOClick and btnMapClick read the mode from btnIntranetMode itself.
void TFormMovrel::btnMovrelModeClick()
{
    App().SetSaveMode(0);
}

void TFormMovrel::btnIntranetModeClick()
{
    App().SetSaveMode(1);
}

// popup returns at once, before anything is chosen, so the address is kept in a member for the
// menu's handlers to read at the click.
void TFormMovrel::miPasteURLClick()
{
    const QString text = QApplication::clipboard()->text().trimmed();
    if (text.isEmpty())
        return;
    m_droppedURL = text.left(255).toStdString();
    rebuildRightDrop();
    popRightDrop->popup(QCursor::pos());
}

// Filled anew each time, so profiles added or renamed since the last time are offered correctly.
void TFormMovrel::rebuildRightDrop()
{
    popRightDrop->clear();
    QMenu *autoMenu = popRightDrop->addMenu(QStringLiteral("&Auto Movrel Using Profile"));
    autoMenu->setObjectName(QStringLiteral("pmiAutoMovrel"));
    // The submenu's first item stays hidden: the profiles follow it.
    autoMenu->addAction(QStringLiteral("Profiles"))->setVisible(false);
    for (const QString &name : mv::profileNames()) {
        QAction *item = autoMenu->addAction(name);
        connect(item, &QAction::triggered, this, [this, name] {
            CreateQuickTask(m_droppedURL, name.toStdString(), false, btnIntranetMode->isChecked());
        });
    }
    QAction *wizard = popRightDrop->addAction(QStringLiteral("&Movrel using Wizard..."));
    wizard->setObjectName(QStringLiteral("pmiMovrelWizard"));
    // The empty profile name opens the task editor, which has this window as its parent, so a
    // minimised window is restored first.
    connect(wizard, &QAction::triggered, this, [this] {
        restoreApplication();
        CreateQuickTask(m_droppedURL, std::string(), false, btnIntranetMode->isChecked());
    });
    popRightDrop->addSeparator();
    // Has no handler: choosing it just closes the menu.
    popRightDrop->addAction(QStringLiteral("&Cancel"));
}

// The address test comes before the extensions, so a link that ends in .zip is downloaded and not
// opened as a file. Only a single item can be opened: one .zip shows its contents, whereas two go
// to the wizard as files to be zipped.
void TFormMovrel::HandleDrop(const QStringList &items)
{
    if (items.size() == 1) {
        const QString &item = items.front();
        if (item.contains(QStringLiteral("://"))) {
            ShowAutoMovrel(item);
            return;
        }
        if (hasExtension(item, ".mvt") || hasExtension(item, ".zip")) {
            restoreApplication();
            if (hasExtension(item, ".zip"))
                OpenArchive(item.toStdString());
            else
                OpenTaskFile(item.toStdString());
            return;
        }
    }
    ShowFileZipWizard(items);
}

void TFormMovrel::ShowAutoMovrel(const QString &url)
{
    m_droppedURL = url.left(255).toStdString();
    const QString shown = QString::fromStdString(m_droppedURL);
    // No parent: the dialog shows over the desktop while this window is minimised.
    TdlgAutoMovrel dialog(shown, mv::profileNames());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // No profile means that the task editor comes next, and it needs the window on screen; with a
    // profile the window can stay minimised.
    if (dialog.ProfileName().isEmpty())
        restoreApplication();
    CreateQuickTask(m_droppedURL, dialog.ProfileName().toStdString(), false, btnIntranetMode->isChecked());
}

void TFormMovrel::ShowFileZipWizard(const QStringList &files)
{
    restoreApplication();
    std::vector<std::string> dropped;
    for (const QString &f : files)
        dropped.push_back(f.toStdString());
    m_formZip->miFileZipClick(dropped);
}

// The path is made absolute first, so a relative one from a parameter still names the same archive
// if the current folder changes later.
TZipNode *TFormMovrel::OpenArchive(const std::string &path)
{
    return m_formZip->OpenArchive(QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString());
}

// The lower-case copy serves the comparison only; the parameter is passed on as given, because
// paths and addresses can depend on case. A parameter that fits none of the forms is ignored.
void TFormMovrel::HandleParameter(const QString &parameter)
{
    const QString lower = parameter.toLower();
    if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://"))) {
        ShowAutoMovrel(parameter);
    } else if (hasExtension(parameter, ".mvt")) {
        OpenTaskFile(QFileInfo(parameter).absoluteFilePath().toStdString());
    } else if (hasExtension(parameter, ".zip")) {
        OpenArchive(parameter.toStdString());
    }
}

// Differs from HandleParameter in the timer only. ShowAutoMovrel waits in exec until the user
// answers, and called directly it would hold up the sender of the signal for that long; the zero
// timer lets this slot return first.
void TFormMovrel::HandleSecondStart(const QString &parameter)
{
    // A web link the desktop hands to this program while it runs is not lost: it gets its
    // Auto-Movrel, once the hand-over itself has ended.
    const QString lower = parameter.toLower();
    if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")))
        QTimer::singleShot(0, this, [this, parameter] { ShowAutoMovrel(parameter); });
    else if (hasExtension(parameter, ".mvt"))
        OpenTaskFile(QFileInfo(parameter).absoluteFilePath().toStdString());
    else if (hasExtension(parameter, ".zip"))
        OpenArchive(parameter.toStdString());
}

bool TFormMovrel::BecomeSingleInstance()
{
    m_instance = std::make_unique<mv::SingleInstance>();
    // Connected before Listen, so a parameter that arrives as soon as listening starts finds its
    // receiver.
    connect(m_instance.get(), &mv::SingleInstance::parameterReceived, this, &TFormMovrel::HandleSecondStart);
    return m_instance->Listen();
}
