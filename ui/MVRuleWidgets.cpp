// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVRuleWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/MVUserInterface.h"
#include "ui/MVdlgEditFileType.h"
#include "ui/MVdlgEditURLFilter.h"

namespace mv
{

// Keeps a reference to the tree, which must outlive this widget. The view starts empty: nothing is
// displayed until Show() is called.
FileTypeTreeBox::FileTypeTreeBox(FileTypeTree &tree, QWidget *parent)
    : QWidget(parent)
    , m_tree(tree)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    cbAll = new QCheckBox(QStringLiteral("All"), this);
    cbAll->setObjectName(QStringLiteral("cbAll"));
    tvFileTypes = new QTreeWidget(this);
    tvFileTypes->setObjectName(QStringLiteral("tvFileTypes"));
    tvFileTypes->setHeaderHidden(true);
    tvFileTypes->setMinimumHeight(140);
    btnNew = new QPushButton(QStringLiteral("&New..."), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnEdit = new QPushButton(QStringLiteral("&Edit..."), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    grid->addWidget(cbAll, 0, 0);
    // The view spans rows 1 to 4 beside three buttons. Row 4 takes the spare height, which keeps
    // the buttons together at the top.
    grid->addWidget(tvFileTypes, 1, 0, 4, 1);
    grid->addWidget(btnNew, 1, 1);
    grid->addWidget(btnEdit, 2, 1);
    grid->addWidget(btnDelete, 3, 1);
    grid->setRowStretch(4, 1);
    connect(cbAll, &QCheckBox::clicked, this, &FileTypeTreeBox::cbAllClick);
    connect(tvFileTypes, &QTreeWidget::currentItemChanged, this, &FileTypeTreeBox::tvFileTypesChange);
    connect(tvFileTypes, &QTreeWidget::itemChanged, this, &FileTypeTreeBox::itemChanged);
    connect(btnNew, &QPushButton::clicked, this, &FileTypeTreeBox::btnNewClick);
    connect(btnEdit, &QPushButton::clicked, this, &FileTypeTreeBox::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &FileTypeTreeBox::btnDeleteClick);
}

// Translates the tree's image number into a check state: 2 is checked, 3 is partly checked and
// other non-zero values are unchecked.
void FileTypeTreeBox::setImage(QTreeWidgetItem *item, int image)
{
    // Image 0 (a group without extensions) has no box to press.
    if (image == 0) {
        // An invalid QVariant removes the check box from the item, whereas Qt::Unchecked would
        // draw an empty one.
        item->setData(0, Qt::CheckStateRole, QVariant());
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        return;
    }
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, image == 2 ? Qt::Checked : image == 3 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Brings the view into line with m_tree. Items are placed at the same positions as the groups and
// extensions they stand for, and indexOf() depends on that when it turns an item back into tree
// indexes.
void FileTypeTreeBox::Show()
{
    // Setting texts and check states sends itemChanged. Without the flag each of those would count
    // as a click, change the tree and call Show() again.
    m_showing = true;
    // The position in the tree stays across a rebuild where it can.
    const QTreeWidgetItem *current = tvFileTypes->currentItem();
    // Saved as indexes because clear() deletes the items, which would leave the pointer dangling.
    const std::pair<int, int> at = current ? indexOf(current) : std::pair<int, int>(-1, -1);
    // While the number of groups is unchanged, the existing items are updated in place, so
    // expanded groups stay expanded.
    const bool rebuild = tvFileTypes->topLevelItemCount() != int(m_tree.Groups.size());
    if (rebuild)
        tvFileTypes->clear();
    for (size_t g = 0; g < m_tree.Groups.size(); ++g) {
        const FileTypeTree::Group &group = m_tree.Groups[g];
        QTreeWidgetItem *gi = rebuild ? new QTreeWidgetItem(tvFileTypes) : tvFileTypes->topLevelItem(int(g));
        gi->setText(0, QString::fromStdString(group.node.caption));
        setImage(gi, group.node.image);
        // Surplus children are removed from the end, and the loop below rewrites the texts and
        // boxes of those that remain.
        while (gi->childCount() > int(group.extensions.size()))
            delete gi->takeChild(gi->childCount() - 1);
        for (size_t e = 0; e < group.extensions.size(); ++e) {
            QTreeWidgetItem *ei = int(e) < gi->childCount() ? gi->child(int(e)) : new QTreeWidgetItem(gi);
            ei->setText(0, QString::fromStdString(group.extensions[e].caption));
            setImage(ei, group.extensions[e].image);
        }
    }
    if (rebuild && at.first >= 0 && at.first < tvFileTypes->topLevelItemCount()) {
        QTreeWidgetItem *gi = tvFileTypes->topLevelItem(at.first);
        // If the extension's position no longer exists, its group is chosen instead: for a saved
        // (2, 5) and a group 2 with three extensions, group 2 becomes current.
        tvFileTypes->setCurrentItem(at.second >= 0 && at.second < gi->childCount() ? gi->child(at.second) : gi);
    }
    cbAll->setChecked(m_tree.All);
    tvFileTypes->setEnabled(!m_tree.All);
    m_showing = false;
    // The current item may have received another caption without a change of current item, so the
    // Delete button is worked out again here.
    tvFileTypesChange();
}

// Returns the group index and the extension index: the third extension of the second group gives
// (1, 2), the second group itself (1, -1), and no item (-1, -1). The casts are there because Qt's
// lookup functions take non-const pointers.
std::pair<int, int> FileTypeTreeBox::indexOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return {-1, -1};
    if (const QTreeWidgetItem *parent = item->parent())
        return {tvFileTypes->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(parent)), parent->indexOfChild(const_cast<QTreeWidgetItem *>(item))};
    return {tvFileTypes->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)), -1};
}

// Turning "All" on only disables the view. The images in the tree are not touched, so the earlier
// selection shows again when it is turned off.
void FileTypeTreeBox::cbAllClick()
{
    m_tree.All = cbAll->isChecked();
    tvFileTypes->setEnabled(!m_tree.All);
    emit changed();
}

// Whether an item can be deleted is decided from its caption alone. With no current item the
// button is disabled.
void FileTypeTreeBox::tvFileTypesChange()
{
    const QTreeWidgetItem *item = tvFileTypes->currentItem();
    btnDelete->setEnabled(item && FileTypeTree::CanDelete(item->text(0).toStdString()));
}

void FileTypeTreeBox::itemChanged(QTreeWidgetItem *item, int column)
{
    // The view turned the box over itself: the tree's own rule decides the new images.
    if (!m_showing && column == 0)
        tvFileTypesMouseDown(item);
}

// Passes the click to the tree with ext as -1 for a whole group. Show() then replaces the state
// the view set by itself, and updates the other boxes that the tree's rule may have changed.
void FileTypeTreeBox::tvFileTypesMouseDown(QTreeWidgetItem *item)
{
    const auto [group, ext] = indexOf(item);
    if (group < 0)
        return;
    m_tree.ClickImage(group, ext);
    Show();
    emit changed();
}

// The dialog is not given m_tree, so after OK the tree has to be rebuilt before it is shown again.
void FileTypeTreeBox::btnNewClick()
{
    TdlgEditFileType dialog(this);
    if (dialog.exec() == QDialog::Accepted) {
        m_tree.Rebuild();
        Show();
    }
}

// Editing works on whole groups: with an extension selected, its group is opened. The range check
// also covers the case of no current item.
void FileTypeTreeBox::btnEditClick()
{
    const auto [group, ext] = indexOf(tvFileTypes->currentItem());
    if (group < 0 || group >= int(m_tree.Groups.size()))
        return;
    TdlgEditFileType dialog(this);
    dialog.SetEdit(QString::fromStdString(m_tree.Groups[size_t(group)].node.caption));
    if (dialog.exec() == QDialog::Accepted) {
        m_tree.Rebuild();
        Show();
    }
}

// Deletes the selected extension, or the whole group when the group itself is selected, after a
// question that names which of the two it is.
void FileTypeTreeBox::btnDeleteClick()
{
    const auto [group, ext] = indexOf(tvFileTypes->currentItem());
    if (group < 0 || group >= int(m_tree.Groups.size()))
        return;
    // This reference points into Groups, so it must not be used once the deletion below has run.
    const FileTypeTree::Group &g = m_tree.Groups[size_t(group)];
    const std::string question = ext >= 0 ? texts::ConfirmDeleteFileType + g.extensions[size_t(ext)].caption
                                                + texts::FileTypeSuffix
                                          : texts::ConfirmDeleteFileType + g.node.caption + texts::FileTypeGroupSuffix;
    if (UI().MessageDlg(question, TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo) != TModalResult::mrYes)
        return;
    if (ext >= 0)
        m_tree.DeleteExtension(group, ext);
    else
        m_tree.DeleteGroup(group);
    m_tree.Rebuild();
    Show();
}

// Any kind other than "Inc" is handled as an exclude list. The kind becomes part of the object
// names, such as lbInc or btnExAdd, which keeps two boxes in one window apart. The list is held by
// reference and must outlive the widget.
URLFilterBox::URLFilterBox(URLFilterList &list, const QString &heading, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_list(list)
{
    const bool inc = list.Kind == "Inc";
    const QString kind = inc ? QStringLiteral("Inc") : QStringLiteral("Ex");
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(heading, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *note = new QLabel(text, this);
    note->setWordWrap(true);
    lbFilters = new QListWidget(this);
    lbFilters->setObjectName(QStringLiteral("lb") + kind);
    btnAdd = new QToolButton(this);
    btnAdd->setObjectName(QStringLiteral("btn") + kind + QStringLiteral("Add"));
    btnAdd->setText(QStringLiteral("Add"));
    btnAdd->setPopupMode(QToolButton::InstantPopup);
    btnAdd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(btnAdd);
    const char *const captions[2][3] = {
        {"All links must contain...", "Page links must contain...", "Resource links must contain..."},
        {"All links must not contain...", "Page links must not contain...", "Resource links must not contain..."}};
    const char *const tags[3] = {"[AL]", "[PL]", "[RL]"};
    const char *const names[3] = {"pmiAL", "pmiPL", "pmiRL"};
    // The three tables run in parallel. For k = 1 in an "Inc" box, the entry reads "Page links
    // must contain...", is named pmiPLIncClick and adds a filter with the tag "[PL]".
    for (int k = 0; k < 3; ++k) {
        QAction *a = menu->addAction(QLatin1String(captions[inc ? 0 : 1][k]));
        a->setObjectName(QLatin1String(names[k]) + kind + QStringLiteral("Click"));
        connect(a, &QAction::triggered, this, [this, tag = std::string(tags[k])] { pmiAddClick(tag); });
    }
    btnAdd->setMenu(menu);
    btnEditFilter = new QPushButton(QStringLiteral("Edit..."), this);
    btnEditFilter->setObjectName(QStringLiteral("btn") + kind + QStringLiteral("Edit"));
    btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    btnRemove->setObjectName(QStringLiteral("btn") + kind + QStringLiteral("Remove"));
    btnAdd->setMinimumWidth(btnEditFilter->sizeHint().width());
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(note, 1, 0, 1, 2);
    grid->addWidget(lbFilters, 2, 0, 4, 1);
    grid->addWidget(btnAdd, 2, 1);
    grid->addWidget(btnEditFilter, 3, 1);
    grid->addWidget(btnRemove, 4, 1);
    grid->setRowStretch(5, 1);
    lbFilters->setMinimumHeight(70);
    connect(lbFilters, &QListWidget::currentRowChanged, this, &URLFilterBox::lbClick);
    connect(btnEditFilter, &QPushButton::clicked, this, &URLFilterBox::btnEditClick);
    connect(btnRemove, &QPushButton::clicked, this, &URLFilterBox::btnRemoveClick);
    Show();
}

void URLFilterBox::Show()
{
    // Clearing and refilling the list changes its current row. Unblocked, those signals would
    // reach lbClick() and overwrite m_list.Chosen before it is used to restore the selection
    // below.
    const QSignalBlocker block(lbFilters);
    lbFilters->clear();
    for (const std::string &item : m_list.Items)
        lbFilters->addItem(QString::fromStdString(item));
    lbFilters->setCurrentRow(m_list.Chosen);
    // With the signals blocked lbClick() does not run, so the buttons are updated here as well.
    btnEditFilter->setEnabled(m_list.CanEdit());
    btnRemove->setEnabled(m_list.CanEdit());
}

// Records the user's selection in the list object, where the edit and remove handlers look for it.
// The row is -1 when nothing is selected.
void URLFilterBox::lbClick()
{
    m_list.Chosen = lbFilters->currentRow();
    btnEditFilter->setEnabled(m_list.CanEdit());
    btnRemove->setEnabled(m_list.CanEdit());
}

// The tag comes from the chosen menu entry and the text from the dialog. Cancelling adds nothing
// and sends no signal.
void URLFilterBox::pmiAddClick(const std::string &tag)
{
    TdlgEditURLFilter dialog(tag, m_list.Kind, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_list.Add(tag, dialog.edURLFilterText().toStdString());
    Show();
    emit changed();
}

void URLFilterBox::btnEditClick()
{
    const std::string tag = m_list.ChosenTag();
    // An empty tag ends the method before Chosen is used as an index into Items.
    if (tag.empty())
        return;
    TdlgEditURLFilter dialog(tag, m_list.Kind, this);
    dialog.SetText(QString::fromStdString(m_list.Items[size_t(m_list.Chosen)]));
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_list.ReplaceChosen(dialog.edURLFilterText().toStdString());
    Show();
    emit changed();
}

// The choice is tested again here, so the method does nothing without an editable selection even
// if it is called other than by the button.
void URLFilterBox::btnRemoveClick()
{
    if (!m_list.CanEdit())
        return;
    m_list.RemoveChosen();
    Show();
    emit changed();
}

} // namespace mv
