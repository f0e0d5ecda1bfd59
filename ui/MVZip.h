// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QTimer>
#include <QWidget>

#include "archive/MVZip.h"
#include "ui/MVZipPrograms.h"

class QAction;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The Zip page of the main window: the Zips tree `tvZip` with one root per open archive, the
// Pages tree `tvPages`, and the "Zip Properties" page with the entry list `lvZip`. It shows the
// archive bookkeeping of TMVZipPage (which it owns and makes the program's zip page) and hands
// the person's commands to it.
class TFormZip : public QWidget
{
    Q_OBJECT

public:
    explicit TFormZip(QWidget *parent = nullptr);
    ~TFormZip() override;

    TMVZipPage &Page() { return *m_page; }

    QTreeWidget *tvZip = nullptr;
    QTreeWidget *tvPages = nullptr;
    QTreeWidget *lvZip = nullptr;
    QMenu *popZip = nullptr;

    // What the main window adds: its pages and its toolbar.
    std::function<void()> OnShowProperties;   // show the "Zip Properties" page
    std::function<bool()> TasksPageShowing;   // the "Tasks" page is the one shown
    std::function<bool()> PropertiesShowing;  // the "Zip Properties" page is the one shown
    std::function<void()> OnSelectionChanged; // the archive selection changed (button state)
    std::function<void()> OnCollectDownloads; // press "Add future downloads to currently selected zip"

    // Places the Zips and Pages trees as the first tabs of the left tab control.
    void AttachTabs(QTabWidget *pcZips);
    // The archive commands, for the main menu and the pop-up menu.
    void BuildZipMenu(QMenu *menu, bool popup);
    // File > New's items that exist, and File's Open, Close, Reopen and Send.
    void BuildNewItems(QMenu *menu);
    void BuildFileItems(QMenu *file);
    // The installed browser lookup: Browse items only for the programs found.
    void UpdateBrowsers();
    // Close, Delete, Rename and Browse only while an archive is selected and the Zips tree or the
    // entry list has the focus.
    void UpdateCommands();
    bool ArchiveSelected() const { return m_page->Selected != nullptr; }
    std::string SelectedArchive() const; // the component's archive, "" when none is selected
    // The end of a run: the entry list and the Pages tree show what the run added.
    void RunEnded();

    TZipNode *OpenArchive(const std::string &path);
    void miOpenClick();
    void miCloseClick();
    void miReopenClick(const std::string &path);
    void miNewMovrelsForClick();
    void miZipDeleteClick();
    void miZipRenameClick();
    void miBrowseClick(mv::BrowseProgram program);
    void miSendClick();
    // The file-zip wizard: without presets, with files dropped on the window, or (Zip > Add)
    // on the selected archive; then the archive is opened or made and the files added.
    void miFileZipClick(const std::vector<std::string> &dropped = {});
    void miZipAddClick();
    // Zip > Unzip: the extract dialog, then the entries into its folder.
    void miZipUnzipClick();
    void lvZipDblClick();
    void tvPagesDblClick();
    // The caption of the "New Movrel's for" items, and the archive it collects into.
    static QString NewMovrelsForCaption();
    static std::string NewMovrelsForPath();

    // The tree item that shows a node (nullptr when there is none yet).
    QTreeWidgetItem *ItemOf(const TZipNode *node);
    // The node an item shows, looked up in the open archives (nullptr when it is gone).
    TZipNode *NodeOf(const QTreeWidgetItem *item) const;
    // The rows of `lvZip` that are selected, as indexes of the page's entry list.
    std::vector<size_t> SelectedRows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildList();
    void buildTrees();
    void treeChanged();
    void syncTree();
    void syncChildren(const TZipNode *node, QTreeWidgetItem *item);
    void fillList();
    void fillPages();
    void modelSelectionChanged(TZipNode *node);
    void tvZipChange(QTreeWidgetItem *current);
    void tvZipEdited(QTreeWidgetItem *item, int column);
    void lvZipSelect();
    void showProperties();
    void rebuildReopen();
    void rebuildNewItems();
    QIcon iconOf(int imageIndex);
    QWidget *focusedZipWidget() const;
    bool refuse() const; // an archive operation or a listing runs: commands wait
    // The entry to browse: the tree's entry (the first page for a root), or the list's row.
    std::string entryToBrowse() const;
    void browse(const std::string &entry, const std::function<void(const std::string &)> &open);

    std::unique_ptr<TMVZipPage> m_page;
    std::vector<QIcon> m_icons; // by image index, as the page's IconKeys
    QTimer m_treeTimer;         // gathers the additions of a run into one tree update
    size_t m_liveNodes = 0;
    bool m_updating = false;
    bool m_userSelecting = false;
    QTabWidget *m_tabs = nullptr;
    QMenu *m_reopen = nullptr;
    std::vector<QMenu *> m_newMenus;
    std::vector<QAction *> m_selectionActions; // Close, Delete, Rename, Browse
    std::vector<QAction *> m_sendActions;
    std::vector<std::pair<QAction *, mv::BrowseProgram>> m_browseActions;
    std::vector<QMenu *> m_browseMenus;
};
