// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QWidget>

#include "core/TMVTask.h"
#include "scheduling/MVExplore.h"

class QAction;
class QMenu;
class QTreeView;
class TMVQItem;

// The rows of the Explore list: one per item of the shown task, in the order the items were
// shown. A row's texts are read from the item's record line the first time the row is painted,
// so that rows never scrolled into view cost no more than their item pointer.
class TExploreModel : public QAbstractTableModel
{
public:
    static constexpr int ColumnCount = 10;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void BeginUpdate();
    void EndUpdate();
    void Clear();
    void ShowItem(TMVQItem *item);
    TMVQItem *ItemAt(int row) const;
    // How many rows have their texts (painted, or rewritten since).
    size_t FilledRows() const { return m_filled; }

    std::vector<QIcon> MarkImages; // by image index 0-5

private:
    struct RowText {
        QString columns[ColumnCount];
        int image = 0;
    };
    void fill(int row) const;

    std::vector<TMVQItem *> m_items;
    std::unordered_map<const TMVQItem *, int> m_rowOf;
    mutable std::vector<std::unique_ptr<RowText>> m_text;
    mutable size_t m_filled = 0;
    int m_bulk = 0;
};

// The Explore page: the URL list of the active task, the marking commands of its pop-up menu,
// the mark image toggle, and browsing a URL online or its saved copy offline.
class TFormExplore : public QWidget, public TMVExploreView
{
    Q_OBJECT

public:
    explicit TFormExplore(QWidget *parent = nullptr);
    ~TFormExplore() override;

    // TMVExploreView.
    void BeginUpdate() override { m_model.BeginUpdate(); }
    void EndUpdate() override { m_model.EndUpdate(); }
    void Clear() override { m_model.Clear(); }
    void ShowItem(TMVQItem *item) override { m_model.ShowItem(item); }

    TExploreModel &Model() { return m_model; }
    QTreeView *lvExplore = nullptr;
    QMenu *popExplore = nullptr;

    // What the main window adds: unpacking a Movrel-mode task's archive into the Temp folder
    // (false when it cannot), and starting a browser program (nullptr: the default browser).
    std::function<bool(TMVTask &task)> OnUnpackArchive;

    // The marking commands on the selected rows or on every item.
    void Mark(mv::explore::MarkCommand command);
    // A browse item (offline or on the Internet, in one of the two programs), or a double-click.
    enum class BrowseTarget { OfflineIE, OfflineNetscape, OnlineIE, OnlineNetscape, DoubleClick };
    void BrowseClick(BrowseTarget target);
    std::vector<TMVQItem *> SelectedItems() const;
    void UpdateMenu();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    TMVQItem *selectedItem() const;

    TExploreModel m_model;
    std::vector<QAction *> m_selectionItems; // enabled exactly while a row is selected
};
