// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <QWidget>

#include "scheduling/MVRuleEditing.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mv
{

// The file type tree of both editors: "All", the groups with their extensions and check images,
// and the buttons that add, edit and delete groups and extensions. Every change of the selection
// is reported by changed().
class FileTypeTreeBox : public QWidget
{
    Q_OBJECT

public:
    FileTypeTreeBox(FileTypeTree &tree, QWidget *parent = nullptr);

    QCheckBox *cbAll = nullptr;
    QTreeWidget *tvFileTypes = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnDelete = nullptr;

    void Show(); // the tree's values into the widgets
    void cbAllClick();
    void tvFileTypesChange();
    void tvFileTypesMouseDown(QTreeWidgetItem *item); // a press on the item's check image
    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();

signals:
    void changed();

private:
    // The group and extension index of an item (ext -1 for a group).
    std::pair<int, int> indexOf(const QTreeWidgetItem *item) const;
    void setImage(QTreeWidgetItem *item, int image);
    void itemChanged(QTreeWidgetItem *item, int column);

    FileTypeTree &m_tree;
    bool m_showing = false;
};

// One URL filter list of both editors, with its "Add" menu of the three scopes, "Edit..." and
// "Remove". Every change of the list is reported by changed().
class URLFilterBox : public QWidget
{
    Q_OBJECT

public:
    URLFilterBox(URLFilterList &list, const QString &heading, const QString &text, QWidget *parent = nullptr);

    QListWidget *lbFilters = nullptr; // lbInc or lbEx
    QToolButton *btnAdd = nullptr;
    QPushButton *btnEditFilter = nullptr;
    QPushButton *btnRemove = nullptr;

    void Show();
    void lbClick();
    void pmiAddClick(const std::string &tag);
    void btnEditClick();
    void btnRemoveClick();

signals:
    void changed();

private:
    URLFilterList &m_list;
};

} // namespace mv
