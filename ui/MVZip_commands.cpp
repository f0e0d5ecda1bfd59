// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The Zip page's commands: the Zip menu and its pop-up copy, File's archive items and the
// recent ZIP files, and what they do.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTreeWidget>

#include "archive/MVFileZipWizard.h"
#include "archive/MVRecentZips.h"
#include "core/MVURL.h"
#include "core/TMVApp.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVSchedule.h"
#include "ui/MVFormExtract.h"
#include "ui/MVZip.h"
#include "ui/MVwizFileZip.h"

namespace
{

// Builds the archive menus and carries out their commands on the page's selected archive. Menu
// building also files the actions into member lists, which are walked later to enable or disable
// them as selection, focus and installed programs change. Most commands first ask refuse(), so
// they do nothing while an archive operation or listing runs, then pass the work to the page
// object and call OnSelectionChanged where the selection may have moved. Opening goes through
// OpenArchive, whether from the dialog, the recent list or the day's archive, and browsing goes
// through browse, which unpacks before it opens.
QAction *item(QMenu *menu, const char *name, const QString &caption, bool popup)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name) + (popup ? QStringLiteral("Pop") : QString()));
    return a;
}

// A path as the archives are held: absolute and without "." or "..".
std::string archivePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toStdString();
}

} // namespace

// Can run once for the main menu and again for the pop-up: the action lists are appended to, not
// replaced, so both copies are updated together. The "Pop" suffix keeps the object names of the
// two copies apart.
void TFormZip::BuildZipMenu(QMenu *menu, bool popup)
{
    QMenu *newMenu = menu->addMenu(QStringLiteral("&New"));
    newMenu->setObjectName(QStringLiteral("miZipNew") + (popup ? QStringLiteral("Pop") : QString()));
    QAction *fileZip = item(newMenu, "miZipNewFileZip", QStringLiteral("&File Zip..."), popup);
    // Only the main menu's copy gets the real shortcut. Qt treats one key sequence on two actions
    // of the same window as ambiguous and would trigger neither.
    if (!popup)
        fileZip->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(fileZip, &QAction::triggered, this, [this] { miFileZipClick(); });
    QAction *open = item(menu, "miZipOpen", QStringLiteral("&Open..."), popup);
    if (!popup)
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, &TFormZip::miOpenClick);
    QAction *close = item(menu, "miZipClose", QStringLiteral("&Close"), popup);
    connect(close, &QAction::triggered, this, &TFormZip::miCloseClick);
    QAction *add = item(menu, "miZipAdd", QStringLiteral("&Add...\tCtrl+A"), popup);
    connect(add, &QAction::triggered, this, &TFormZip::miZipAddClick);
    // Delete and Ctrl+R act in the Zips tree and the entry list only (the keys are theirs there):
    // the menu shows them without taking them from the rest of the window.
    QAction *del = item(menu, "miZipDelete", QStringLiteral("&Delete\tDel"), popup);
    connect(del, &QAction::triggered, this, &TFormZip::miZipDeleteClick);
    QAction *unzip = item(menu, "miZipUnzip", QStringLiteral("&Unzip...\tCtrl+U"), popup);
    connect(unzip, &QAction::triggered, this, &TFormZip::miZipUnzipClick);
    QAction *rename = item(menu, "miZipRename", QStringLiteral("Rena&me\tCtrl+R"), popup);
    connect(rename, &QAction::triggered, this, &TFormZip::miZipRenameClick);
    QAction *send = item(menu, "miZipSend", QStringLiteral("Send..."), popup);
    connect(send, &QAction::triggered, this, &TFormZip::miSendClick);
    QMenu *browse = menu->addMenu(QStringLiteral("&Browse"));
    browse->setObjectName(QStringLiteral("miZipBrowse") + (popup ? QStringLiteral("Pop") : QString()));
    const std::pair<const char *, mv::BrowseProgram> programs[] = {
        {"&Internet Explorer...", mv::BrowseProgram::InternetExplorer},
        {"Netscape Navigator...", mv::BrowseProgram::NetscapeNavigator},
        {"Notepad", mv::BrowseProgram::Notepad}};
    // Runs parallel to the programs table above: both have three rows in the same order, and the
    // loop below pairs them by index.
    const char *names[] = {"miZipBrowseIE", "miZipBrowseNetscape", "miZipBrowseNotepad"};
    for (size_t k = 0; k < 3; ++k) {
        QAction *a = item(browse, names[k], QLatin1String(programs[k].first), popup);
        // The program is copied into the handler, because the table is a local that is gone when
        // the item is clicked.
        connect(a, &QAction::triggered, this, [this, p = programs[k].second] { miBrowseClick(p); });
        m_browseActions.emplace_back(a, programs[k].second);
    }
    // The Browse submenu is switched through its menu action as a whole, while its single items
    // follow the installed programs. An item can be reached only when both allow it.
    m_selectionActions.insert(m_selectionActions.end(), {close, add, unzip, del, rename, browse->menuAction()});
    m_sendActions.push_back(send);
    // Selection and focus can change at any time, so the states are worked out again just before
    // the menu appears.
    connect(menu, &QMenu::aboutToShow, this, &TFormZip::UpdateCommands);
    UpdateBrowsers();
}

void TFormZip::BuildNewItems(QMenu *menu)
{
    QAction *fileZip = menu->addAction(QStringLiteral("&File Zip..."));
    fileZip->setObjectName(QStringLiteral("miNewFileZip"));
    fileZip->setShortcut(QKeySequence(Qt::Key_F6));
    connect(fileZip, &QAction::triggered, this, [this] { miFileZipClick(); });
    QMenu *special = menu->addMenu(QStringLiteral("&Special"));
    QAction *today = special->addAction(NewMovrelsForCaption());
    today->setObjectName(QStringLiteral("miNewMovrelsFor"));
    // The caption follows the date.
    connect(special, &QMenu::aboutToShow, this, [today] { today->setText(NewMovrelsForCaption()); });
    connect(today, &QAction::triggered, this, &TFormZip::miNewMovrelsForClick);
}

// Its Close and Send join the same lists as those of the Zip menu, so one UpdateCommands call
// covers them all.
void TFormZip::BuildFileItems(QMenu *file)
{
    BuildNewItems(file->addMenu(QStringLiteral("&New")));
    QAction *open = item(file, "miOpen", QStringLiteral("&Open..."), false);
    connect(open, &QAction::triggered, this, &TFormZip::miOpenClick);
    QAction *close = item(file, "miClose", QStringLiteral("&Close"), false);
    connect(close, &QAction::triggered, this, &TFormZip::miCloseClick);
    m_selectionActions.push_back(close);
    file->addSeparator();
    m_reopen = file->addMenu(QStringLiteral("&Reopen"));
    m_reopen->setObjectName(QStringLiteral("miReopen"));
    QAction *send = item(file, "miSend", QStringLiteral("Send..."), false);
    connect(send, &QAction::triggered, this, &TFormZip::miSendClick);
    m_sendActions.push_back(send);
    file->addSeparator();
    connect(file, &QMenu::aboutToShow, this, [this] {
        UpdateCommands();
        rebuildReopen();
    });
    // Filled once now as well, so that the submenu's enabled state is right before File is first
    // opened.
    rebuildReopen();
}

// Needs m_reopen, which BuildFileItems creates. Clearing the menu also deletes the actions it
// owns, and their connections go with them.
void TFormZip::rebuildReopen()
{
    m_reopen->clear();
    const std::vector<std::string> items = mv::recentZipFiles().Items();
    for (size_t k = 0; k < items.size(); ++k) {
        // Numbering starts at 1, so the first item reads "&1 path" and its digit is the access
        // key. The path is filled in last, so a "%1" within it is not taken for a placeholder.
        const QString caption = QStringLiteral("&%1 %2").arg(k + 1).arg(QString::fromStdString(items[k]));
        QAction *a = m_reopen->addAction(caption);
        connect(a, &QAction::triggered, this, [this, path = items[k]] { miReopenClick(path); });
    }
    m_reopen->setEnabled(!items.empty());
}

void TFormZip::UpdateBrowsers()
{
    for (const auto &[action, program] : m_browseActions)
        action->setEnabled(!mv::installedProgram(program).empty());
}

// Send needs only a selected archive, the other commands also the focus: with an archive selected
// and the focus elsewhere in the window, Close is disabled while Send stays enabled.
void TFormZip::UpdateCommands()
{
    const bool selected = m_page->Selected != nullptr;
    const bool focused = focusedZipWidget() != nullptr;
    for (QAction *a : m_selectionActions)
        a->setEnabled(selected && focused);
    for (QAction *a : m_sendActions)
        a->setEnabled(selected);
}

// The selection decides, not the component: a file name it may still hold is not reported while no
// node is selected.
std::string TFormZip::SelectedArchive() const
{
    return m_page->Selected ? m_page->Zip.ZipFileName : std::string();
}

// The tree is brought up to date in every case. The entry list and the pages follow only when an
// archive is selected and nothing else is running.
void TFormZip::RunEnded()
{
    syncTree();
    if (refuse() || !m_page->Selected)
        return;
    m_page->RefreshEntryList();
    m_page->ListPages();
}

// Returns nullptr for an empty path or while commands must wait, and otherwise whatever root the
// page gives. The listener is told in that latter case even when no root came back.
TZipNode *TFormZip::OpenArchive(const std::string &path)
{
    if (path.empty() || refuse())
        return nullptr;
    TZipNode *root = m_page->OpenArchive(archivePath(QString::fromStdString(path)));
    if (OnSelectionChanged)
        OnSelectionChanged();
    return root;
}

void TFormZip::miOpenClick()
{
    // The program's own dialog: it matches "*.ZIP" whatever the letter case of the names.
    QFileDialog dialog(window(),
                       QStringLiteral("Open Zip File"),
                       QString::fromStdString(App().GetDownloadsFolder()),
                       QStringLiteral("Zip file (*.ZIP)"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenArchive(dialog.selectedFiles().front().toStdString());
}

// The wizard only gathers the choices in its model. The archive work starts in ApplyFileZipWizard
// after the dialog was accepted, so cancelling changes nothing.
void TFormZip::miFileZipClick(const std::vector<std::string> &dropped)
{
    if (refuse())
        return;
    TwizFileZip wizard(m_page->Zip, window());
    if (!dropped.empty())
        wizard.SetDroppedFiles(dropped);
    if (wizard.exec() != QDialog::Accepted)
        return;
    ApplyFileZipWizard(*m_page, wizard.Model());
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TFormZip::miZipAddClick()
{
    if (refuse() || !m_page->Selected)
        return;
    TwizFileZip wizard(m_page->Zip, window());
    // Must come before exec, so that the wizard opens with the selected archive already set.
    wizard.PresetArchive(m_page->Zip.ZipFileName);
    if (wizard.exec() != QDialog::Accepted)
        return;
    ApplyFileZipWizard(*m_page, wizard.Model());
}

void TFormZip::miZipUnzipClick()
{
    if (refuse() || !m_page->Selected)
        return;
    // The dialog is told whether a whole archive or a node inside it is selected.
    TFormExtract dialog(m_page->Selected->IsRoot(), window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TExtractDialogModel &m = dialog.Model();
    m_page->UnzipFiles(m.AllFiles, m.ExtractTo, m.UsePaths, m.Overwrite);
}

void TFormZip::miCloseClick()
{
    if (refuse())
        return;
    m_page->CloseArchive();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

// A missing file is taken out of the recent list after the message, and the submenu is then built
// again.
void TFormZip::miReopenClick(const std::string &path)
{
    if (mv::fileExists(path)) {
        OpenArchive(path);
        return;
    }
    UI().MessageDlg("The file " + path + " no longer exists.", TMsgDlgType::mtError, TMsgDlgButtons::OK);
    mv::RecentFiles recent = mv::recentZipFiles();
    recent.Remove(path);
    rebuildReopen();
}

QString TFormZip::NewMovrelsForCaption()
{
    return QStringLiteral("New - My Movrel's for ") + QString::fromStdString(mv::shortDateText(TDateTime::Now()));
}

// Slashes in the date would read as folders, so they become "-" first: "x/y" turns into "x-y".
// Other characters not allowed in file names are then replaced the same way. The name is joined
// directly to the folder text, without adding a separator.
std::string TFormZip::NewMovrelsForPath()
{
    const std::string date = mv::shortDateText(TDateTime::Now());
    const std::string name = ReplaceInvalidFileChars(mv::replaceAll("My Movrels for " + date, "/", "-"), '-');
    return App().GetDownloadsFolder() + name + ".zip";
}

void TFormZip::miNewMovrelsForClick()
{
    // The day's downloads collect in one archive, made on its first use.
    if (OpenArchive(NewMovrelsForPath()) && OnCollectDownloads)
        OnCollectDownloads();
}

// The focus decides what is deleted: the list passes its selected rows, the tree passes none
// because the page knows its selected node. With the focus in neither, nothing is deleted.
void TFormZip::miZipDeleteClick()
{
    if (refuse())
        return;
    QWidget *focus = focusedZipWidget();
    if (focus == lvZip)
        m_page->DeleteSelection(TZipFocus::List, SelectedRows());
    else if (focus == tvZip)
        m_page->DeleteSelection(TZipFocus::Tree, {});
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TFormZip::miZipRenameClick()
{
    if (refuse() || !m_page->Selected)
        return;
    // Only an archive's root can be renamed, so from a page or folder inside it the selection
    // first moves up to the root. If the page declines that move, the rename is dropped.
    TZipNode *root = m_page->Selected->Root();
    if (m_page->Selected != root && !m_page->SelectNode(root, true))
        return;
    QTreeWidgetItem *item = ItemOf(root);
    if (!item)
        return;
    tvZip->setFocus();
    tvZip->setCurrentItem(item);
    tvZip->editItem(item, 0);
}

// Takes the text typed into the tree. Changes made by the program itself (m_updating), other
// columns and nodes that are not roots are ignored.
void TFormZip::tvZipEdited(QTreeWidgetItem *item, int column)
{
    if (m_updating || column != 0)
        return;
    TZipNode *root = NodeOf(item);
    if (!root || !root->IsRoot())
        return;
    const std::string typed = item->text(0).toStdString();
    // The caption shows the archive's name until the file has its new one; the rename (with
    // its message on failure) runs once the editor has closed.
    m_updating = true;
    item->setText(0, QString::fromStdString(root->Text));
    m_updating = false;
    if (typed == root->Text)
        return;
    // The node may be closed before this runs, so the pointer is checked against the open archives
    // before it is used. refuse() is asked again because an operation may have started meanwhile.
    QTimer::singleShot(0, this, [this, root, typed] {
        if (!m_page->IsOpenNode(root) || refuse())
            return;
        m_page->RenameArchive(root, typed);
        if (OnSelectionChanged)
            OnSelectionChanged();
    });
}

// An empty result means there is nothing to browse, and browse then returns without unpacking. For
// a root the first page stands in, so an archive without pages gives an empty result.
std::string TFormZip::entryToBrowse() const
{
    QWidget *focus = focusedZipWidget();
    if (focus == tvZip) {
        const TZipNode *node = m_page->Selected;
        if (!node)
            return {};
        if (node->IsRoot())
            return m_page->Pages.empty() ? std::string() : m_page->Pages.front().EntryName;
        // A folder is no file to open.
        return node->IsEntry ? m_page->EntryPath(node) : std::string();
    }
    if (focus == lvZip) {
        const std::vector<size_t> rows = SelectedRows();
        QTreeWidgetItem *current = lvZip->currentItem();
        // The current row wins if it is selected, then the first selected row. With no selection
        // the row is set to the list's size, which fails the check below: with 5 entries, row 5 is
        // not less than 5.
        size_t row = current && current->isSelected() ? size_t(current->data(0, Qt::UserRole).toULongLong())
                     : rows.empty()                   ? m_page->EntryList.size()
                                                      : rows.front();
        if (row < m_page->EntryList.size())
            return m_page->EntryList[row].Path + m_page->EntryList[row].Name;
    }
    return {};
}

// PrepareBrowse gives the path of the unpacked file, and an empty path means there is nothing to
// open. The way of opening is left to the caller, so outside programs and the program's own
// document opening share these checks.
void TFormZip::browse(const std::string &entry, const std::function<void(const std::string &)> &open)
{
    if (entry.empty() || refuse())
        return;
    // A page is browsed with the files it links, so the whole archive is unpacked (once);
    // another file alone.
    const std::string file = m_page->PrepareBrowse(entry);
    if (!file.empty())
        open(file);
}

void TFormZip::miBrowseClick(mv::BrowseProgram program)
{
    const std::string path = mv::installedProgram(program);
    if (path.empty())
        return;
    // Capturing path by reference is sound because browse calls the handler before it returns and
    // does not keep it.
    browse(entryToBrowse(), [&path](const std::string &file) { mv::runProgram(path, file); });
}

void TFormZip::lvZipDblClick()
{
    // entryToBrowse goes by the focus, so the list must have it before the entry is looked up.
    lvZip->setFocus();
    browse(entryToBrowse(), [](const std::string &file) { UI().OpenDocument(file); });
}

void TFormZip::tvPagesDblClick()
{
    QTreeWidgetItem *current = tvPages->currentItem();
    if (!current)
        return;
    // The Pages tree keeps the entry name in the item's data, so neither focus nor the page's
    // selection matters here. An item without that data gives an empty name, which browse ignores.
    browse(current->data(0, Qt::UserRole + 1).toByteArray().toStdString(),
           [](const std::string &file) { UI().OpenDocument(file); });
}

// The name is taken before the flush and checked after it, since an archive may be selected
// without its file being on disk. In that case the page reports "not found" and no mail is
// prepared.
void TFormZip::miSendClick()
{
    const std::string archive = SelectedArchive();
    if (archive.empty() || refuse())
        return;
    // A run keeps its archive open for appending: the mail takes it whole.
    m_page->Zip.Flush();
    if (!mv::fileExists(archive)) {
        m_page->ReportZipResult(mv::zipcode::NotFound, "sending");
        return;
    }
    mv::sendByMail(archive);
}
