// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVZip.h"

#include <algorithm>

#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/TMVApp.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVSchedule.h"

namespace
{

// What a tree item keeps of its node: its kind and its key in the archive's lists, and for a
// root the node itself. Items never hold on to other nodes: those are looked up again.
constexpr int KindRole = Qt::UserRole;
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int RootRole = Qt::UserRole + 2;
// The kind is part of an item's identity beside its key, because folders and entries are looked up
// in separate lists. syncChildren and ItemOf compare both.
enum Kind { RootKind = 0, FolderKind = 1, EntryKind = 2 };

// The additions of a run reach the tree a few times a second, not once per file.
constexpr int TreeUpdateMs = 250;

// The root test comes first, so a root is never taken for a folder or an entry.
int kindOf(const TZipNode *node)
{
    return node->IsRoot() ? RootKind : node->IsEntry ? EntryKind : FolderKind;
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// The entry's date and time in the person's formats, as the task list shows dates.
QString modifiedText(TDateTime value)
{
    return qs(mv::shortDateText(value) + " " + mv::longTimeText(value));
}

// A row of the entry list, sorted by the value of the clicked column rather than its text.
enum Column { colName, colSize, colPacked, colRatio, colModified, colPath };
// These two belong to the entry list: the name column keeps the row's index in EntryList, and the
// other sorted columns keep the raw number behind their text. The numbers equal KindRole and
// KeyRole, which does not clash because those sit on the items of other trees.
constexpr int RowRole = Qt::UserRole;
constexpr int ValueRole = Qt::UserRole + 1;

class ZipRowItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares raw numbers where the column has them, since as text "1000" would come before
    // "200". Name and path compare as text without regard to case. A row outside a tree has no
    // sort column and compares by name.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : colName;
        switch (column) {
        case colSize:
        case colPacked:
        case colRatio:
            return data(column, ValueRole).toLongLong() < other.data(column, ValueRole).toLongLong();
        case colModified:
            return data(column, ValueRole).toDouble() < other.data(column, ValueRole).toDouble();
        default:
            return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
        }
    }
};

// Only an archive's root is renamed in place.
void setEditable(QTreeWidgetItem *item, bool editable)
{
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

} // namespace

TFormZip::TFormZip(QWidget *parent)
    : QWidget(parent)
    , m_page(std::make_unique<TMVZipPage>())
{
    setObjectName(QStringLiteral("FormZip"));
    SetZipPage(m_page.get());
    // The component's settings; a value of another stored type keeps the default.
    try {
        // A stored number outside the range is pulled to its nearest end, so 12 becomes 9.
        m_page->Zip.Compression = std::clamp(ReadSetting(SettingsKey, "Compression", 6), 0, 9);
        m_page->Zip.UsePaths = ReadSetting(SettingsKey, "Use Paths", true);
    } catch (const std::exception &) {
    }
    buildList();
    buildTrees();
    popZip = new QMenu(this);
    popZip->setObjectName(QStringLiteral("popZip"));
    BuildZipMenu(popZip, true);

    // Single shot: treeChanged starts the timer for a batch of additions, and syncTree stops it
    // when it runs earlier for another reason.
    m_treeTimer.setSingleShot(true);
    m_treeTimer.setInterval(TreeUpdateMs);
    connect(&m_treeTimer, &QTimer::timeout, this, &TFormZip::syncTree);
    TMVZipPage *page = m_page.get();
    // From here the page drives the widgets: a change in the page comes back as one of these
    // signals, and the handlers redraw from its lists.
    connect(page, &TMVZipPage::treeChanged, this, &TFormZip::treeChanged);
    connect(page, &TMVZipPage::entryListChanged, this, &TFormZip::fillList);
    connect(page, &TMVZipPage::pagesChanged, this, &TFormZip::fillPages);
    connect(page, &TMVZipPage::selectionChanged, this, &TFormZip::modelSelectionChanged);
    connect(page, &TMVZipPage::showZipProperties, this, &TFormZip::showProperties);
    // The tab control is known only after AttachTabs, so a request before that is dropped.
    connect(page, &TMVZipPage::showZipsTab, this, [this] {
        if (m_tabs)
            m_tabs->setCurrentWidget(tvZip);
    });
}

TFormZip::~TFormZip()
{
    // The trees sit in the main window's tab control: they go with the page they show.
    disconnect(m_page.get(), nullptr, this, nullptr);
    m_treeTimer.stop();
    delete tvZip;
    delete tvPages;
    // The page goes after the trees, whose root items hold addresses of its nodes.
    m_page.reset();
}

// Builds the entry list, sorted by name until a header is clicked. The event filter on it lets
// eventFilter take the Zip menu's keys before the list sees them.
void TFormZip::buildList()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lvZip = new QTreeWidget(this);
    lvZip->setObjectName(QStringLiteral("lvZip"));
    lvZip->setColumnCount(6);
    lvZip->setHeaderLabels({QStringLiteral("Name"),
                            QStringLiteral("Size"),
                            QStringLiteral("Packed"),
                            QStringLiteral("Ratio"),
                            QStringLiteral("Modified"),
                            QStringLiteral("Path")});
    const int widths[] = {150, 70, 70, 50, 120, 300};
    for (int c = 0; c < 6; ++c)
        lvZip->setColumnWidth(c, widths[c]);
    for (int c : {colSize, colPacked, colRatio})
        lvZip->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    lvZip->setRootIsDecorated(false);
    lvZip->setUniformRowHeights(true);
    lvZip->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvZip->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvZip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvZip->setSortingEnabled(true);
    lvZip->sortByColumn(colName, Qt::AscendingOrder);
    lvZip->setContextMenuPolicy(Qt::CustomContextMenu);
    lvZip->installEventFilter(this);
    layout->addWidget(lvZip);
    connect(lvZip, &QTreeWidget::itemSelectionChanged, this, &TFormZip::lvZipSelect);
    connect(lvZip, &QTreeWidget::itemDoubleClicked, this, &TFormZip::lvZipDblClick);
    // For a scrolling widget the position is relative to the viewport, so the viewport has to map
    // it to the screen.
    connect(lvZip, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popZip->popup(lvZip->viewport()->mapToGlobal(pos));
    });
}

void TFormZip::buildTrees()
{
    tvZip = new QTreeWidget(this);
    tvZip->setObjectName(QStringLiteral("tvZip"));
    tvZip->setColumnCount(1);
    tvZip->header()->hide();
    tvZip->setSelectionMode(QAbstractItemView::SingleSelection);
    // The edit key starts a rename, but it works on archive roots alone: syncChildren clears the
    // editable flag of the other items.
    tvZip->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tvZip->setContextMenuPolicy(Qt::CustomContextMenu);
    tvZip->installEventFilter(this);
    connect(tvZip, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { tvZipChange(current); });
    // itemChanged also comes for changes made by code, such as the texts syncTree sets; m_updating
    // is true during those.
    connect(tvZip, &QTreeWidget::itemChanged, this, &TFormZip::tvZipEdited);
    connect(tvZip, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popZip->popup(tvZip->viewport()->mapToGlobal(pos));
    });

    tvPages = new QTreeWidget(this);
    tvPages->setObjectName(QStringLiteral("tvPages"));
    tvPages->setColumnCount(1);
    tvPages->header()->hide();
    tvPages->setRootIsDecorated(false);
    tvPages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tvPages, &QTreeWidget::itemDoubleClicked, this, &TFormZip::tvPagesDblClick);
}

// Moves both trees into the given tab control, which becomes their parent. The first tab is chosen
// before the signal is connected, so setting up does not run the handler.
void TFormZip::AttachTabs(QTabWidget *pcZips)
{
    m_tabs = pcZips;
    pcZips->insertTab(0, tvZip, QStringLiteral("Zips"));
    pcZips->insertTab(1, tvPages, QStringLiteral("Pages"));
    pcZips->setCurrentIndex(0);
    connect(pcZips, &QTabWidget::currentChanged, this, [this, pcZips](int index) {
        QWidget *tab = pcZips->widget(index);
        if (tab == tvPages) {
            tvPages->setFocus();
            // The pages are listed afresh each time their tab opens. While an operation runs the
            // request is skipped and the tab keeps the list it had.
            if (!refuse())
                m_page->ListPages();
        } else if (tab == tvZip) {
            tvZip->setFocus();
        }
    });
}

// Icons are fetched on first use and kept by image index, which is also the position in IconKeys.
// A negative or too large index gives an empty icon.
QIcon TFormZip::iconOf(int imageIndex)
{
    if (imageIndex < 0 || size_t(imageIndex) >= m_page->IconKeys.size())
        return QIcon();
    // Keys may have been added since the last call. The vector grows before the reference below is
    // taken, because resizing would leave that reference dangling.
    if (m_icons.size() < m_page->IconKeys.size())
        m_icons.resize(m_page->IconKeys.size());
    QIcon &icon = m_icons[size_t(imageIndex)];
    if (icon.isNull()) {
        static QFileIconProvider provider;
        const std::string &ext = m_page->IconKeys[size_t(imageIndex)];
        // No extension: the icon of the Temp folder itself (folders take it too).
        icon = ext.empty() ? provider.icon(QFileInfo(qs(App().GetTempFolder())))
                           : provider.icon(QFileInfo(QStringLiteral("entry") + qs(ext)));
        if (icon.isNull())
            icon = provider.icon(ext.empty() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    return icon;
}

// Finds the item that shows a node: first the top-level item holding the root's address, then one
// level at a time by kind and key. Returns nullptr for a null node and when a step has no matching
// item.
QTreeWidgetItem *TFormZip::ItemOf(const TZipNode *node)
{
    if (!node)
        return nullptr;
    // Nodes added since the last update get their items now.
    if (m_treeTimer.isActive())
        syncTree();
    const TZipNode *root = node;
    while (root->Parent)
        root = root->Parent;
    for (int r = 0; r < tvZip->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = tvZip->topLevelItem(r);
        if (item->data(0, RootRole).value<quintptr>() != quintptr(root))
            continue;
        // Down the node's ancestors, by their keys.
        std::vector<const TZipNode *> chain;
        // The chain is collected upwards and walked backwards. For an entry in folder b inside
        // folder a it holds entry, b, a, and the search goes a, b, entry. For the root it is
        // empty, and the top-level item itself is returned.
        for (const TZipNode *n = node; n != root; n = n->Parent)
            chain.push_back(n);
        for (auto it = chain.rbegin(); it != chain.rend() && item; ++it) {
            const QByteArray key = QByteArray::fromStdString((*it)->Key);
            const int kind = kindOf(*it);
            QTreeWidgetItem *found = nullptr;
            for (int c = 0; c < item->childCount() && !found; ++c) {
                QTreeWidgetItem *child = item->child(c);
                if (child->data(0, KindRole).toInt() == kind && child->data(0, KeyRole).toByteArray() == key)
                    found = child;
            }
            item = found;
        }
        return item;
    }
    return nullptr;
}

// The way back from ItemOf. The item's key is looked up again in its archive, so an item whose
// node is gone gives nullptr instead of a stale pointer.
TZipNode *TFormZip::NodeOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const QTreeWidgetItem *top = item;
    while (top->parent())
        top = top->parent();
    const auto root = reinterpret_cast<TZipNode *>(top->data(0, RootRole).value<quintptr>());
    // The stored address may belong to an archive closed since, so it must not be dereferenced
    // before this check has accepted it.
    if (!m_page->IsOpenNode(root))
        return nullptr;
    if (item == top)
        return root;
    const std::string key = item->data(0, KeyRole).toByteArray().toStdString();
    const auto &list = item->data(0, KindRole).toInt() == EntryKind ? root->Data->Entries : root->Data->Folders;
    const auto it = list.find(key);
    return it == list.end() ? nullptr : it->second;
}

void TFormZip::treeChanged()
{
    size_t live = 0;
    for (const auto &root : m_page->Roots)
        live += root->Data->Folders.size() + root->Data->Entries.size();
    // Growth is judged by the count of folders and entries in all open archives. During a run, a
    // step from 120 to 121 may wait for the timer, while a step from 121 to 120 is shown at once.
    const bool grew = live > m_liveNodes;
    m_liveNodes = live;
    // A file of the run added to its archive waits for the next update; every other change
    // (removals above all, after which no item may show a node that is gone) shows at once.
    if (grew && m_page->TaskZipLock && int(m_page->Roots.size()) == tvZip->topLevelItemCount()) {
        // A running timer is left alone. Restarting it with each file would put the update off for
        // as long as files keep coming.
        if (!m_treeTimer.isActive())
            m_treeTimer.start();
        return;
    }
    syncTree();
}

// Brings the tree in line with the page by reusing, moving, adding and removing items instead of
// rebuilding it, so folders the person opened stay open.
void TFormZip::syncTree()
{
    m_treeTimer.stop();
    // The old value is put back at the end because modelSelectionChanged calls this with the flag
    // already set. While it is set, tvZipChange ignores changes of the current item.
    const bool wasUpdating = m_updating;
    m_updating = true;
    tvZip->setUpdatesEnabled(false);
    for (size_t r = 0; r < m_page->Roots.size(); ++r) {
        const TZipNode *root = m_page->Roots[r].get();
        QTreeWidgetItem *item = nullptr;
        for (int k = 0; k < tvZip->topLevelItemCount() && !item; ++k)
            if (tvZip->topLevelItem(k)->data(0, RootRole).value<quintptr>() == quintptr(root))
                item = tvZip->topLevelItem(k);
        if (!item) {
            item = new QTreeWidgetItem;
            item->setData(0, KindRole, int(RootKind));
            item->setData(0, RootRole, quintptr(root));
            item->setIcon(0, iconOf(root->ImageIndex));
            setEditable(item, true);
        }
        // After this step position r shows root r, and items without a root drift to the end. If A
        // is closed out of A, B, C, moving B to 0 and C to 1 leaves A at 2, where the loop below
        // deletes it.
        if (tvZip->topLevelItem(int(r)) != item) {
            const int at = tvZip->indexOfTopLevelItem(item);
            if (at >= 0)
                tvZip->takeTopLevelItem(at);
            tvZip->insertTopLevelItem(int(r), item);
            // Expansion is a state of the view, so it can be set only once the item is in the
            // tree.
            item->setExpanded(true);
        }
        if (item->text(0) != qs(root->Text))
            item->setText(0, qs(root->Text));
        syncChildren(root, item);
    }
    // What is left over shows closed archives and removed nodes.
    while (tvZip->topLevelItemCount() > int(m_page->Roots.size()))
        delete tvZip->takeTopLevelItem(int(m_page->Roots.size()));
    tvZip->setUpdatesEnabled(true);
    QTreeWidgetItem *current = nullptr;
    if (m_page->Selected) {
        // ItemOf calls syncTree while the timer is active; stopping it here keeps the two from
        // calling each other.
        m_treeTimer.stop();
        current = ItemOf(m_page->Selected);
    }
    if (tvZip->currentItem() != current) {
        tvZip->setCurrentItem(current);
        if (!current)
            tvZip->clearSelection();
    }
    m_updating = wasUpdating;
}

// Does for one level what syncTree does for the roots, then goes down into each child. Items are
// matched by kind and key, so a node keeps its item when its position or text changes.
void TFormZip::syncChildren(const TZipNode *node, QTreeWidgetItem *item)
{
    // The items already there, by kind and key; those not taken up are removed at the end.
    QHash<QByteArray, QTreeWidgetItem *> existing;
    for (int c = 0; c < item->childCount(); ++c) {
        QTreeWidgetItem *child = item->child(c);
        // The integer kind turns into its decimal text, the same that QByteArray::number makes
        // below. An entry with the key "x" is therefore filed as "2/x" and a folder with that key
        // as "1/x".
        existing.insert(child->data(0, KindRole).toByteArray() + '/' + child->data(0, KeyRole).toByteArray(), child);
    }
    int index = 0;
    for (const auto &childNode : node->Children) {
        const TZipNode *n = childNode.get();
        const int kind = kindOf(n);
        const QByteArray key = QByteArray::fromStdString(n->Key);
        QTreeWidgetItem *child = existing.take(QByteArray::number(kind) + '/' + key);
        if (!child) {
            child = new QTreeWidgetItem;
            child->setData(0, KindRole, kind);
            child->setData(0, KeyRole, key);
            child->setIcon(0, iconOf(n->ImageIndex));
            setEditable(child, false);
        }
        // An item at the wrong place is taken out before it is put in again, since insertChild
        // does not accept an item that still has a parent. New items have none yet.
        if (item->child(index) != child) {
            if (child->parent())
                child->parent()->removeChild(child);
            item->insertChild(index, child);
        }
        if (child->text(0) != qs(n->Text))
            child->setText(0, qs(n->Text));
        ++index;
        // A node that lost its last child is visited too, so that the items left under it are
        // removed.
        if (!n->Children.empty() || child->childCount() > 0)
            syncChildren(n, child);
    }
    // Deleting an item also takes it out of its parent and deletes the items below it.
    for (QTreeWidgetItem *gone : std::as_const(existing))
        delete gone;
}

// Follows a selection made in the page. The flag keeps the move of the current item from coming
// back through tvZipChange as a click.
void TFormZip::modelSelectionChanged(TZipNode *node)
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    QTreeWidgetItem *item = ItemOf(node);
    // The node may be too new to have an item, so the tree is brought up to date and searched once
    // more. A null node finds nothing either time and clears the selection.
    if (!item)
        syncTree();
    item = ItemOf(node);
    tvZip->setCurrentItem(item);
    if (!item)
        tvZip->clearSelection();
    m_updating = wasUpdating;
    // Called after the flag is restored, so the owner's handler runs with the tree in its normal
    // state.
    if (OnSelectionChanged)
        OnSelectionChanged();
}

// Passes the person's choice on to the page, which may refuse it. An item without a node counts as
// refused as well.
void TFormZip::tvZipChange(QTreeWidgetItem *current)
{
    if (m_updating)
        return;
    TZipNode *node = NodeOf(current);
    // The page's signals arrive while SelectNode is still running, and showProperties reads this
    // flag to tell a click from a request made by the program.
    m_userSelecting = true;
    const bool changed = node && m_page->SelectNode(node, true);
    m_userSelecting = false;
    if (changed)
        return;
    // Refused (an operation runs, or the run keeps its archive selected): the selection goes
    // back once the click that moved it is over.
    QTimer::singleShot(0, this, [this] {
        const bool wasUpdating = m_updating;
        // Putting the selection back is not a new choice, so tvZipChange must ignore it.
        m_updating = true;
        tvZip->setCurrentItem(ItemOf(m_page->Selected));
        m_updating = wasUpdating;
    });
}

void TFormZip::showProperties()
{
    // A click on another archive leaves the Tasks page where it is.
    if (m_userSelecting && TasksPageShowing && TasksPageShowing())
        return;
    if (OnShowProperties)
        OnShowProperties();
}

// Rebuilds the rows from EntryList. Sorting is off meanwhile, so the list is sorted once at the
// end, by the column and order chosen before, rather than for each row.
void TFormZip::fillList()
{
    lvZip->setUpdatesEnabled(false);
    lvZip->setSortingEnabled(false);
    lvZip->clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(qsizetype(m_page->EntryList.size()));
    for (size_t i = 0; i < m_page->EntryList.size(); ++i) {
        const TZipListRow &r = m_page->EntryList[i];
        auto *item = new ZipRowItem;
        item->setText(colName, qs(r.Name));
        item->setIcon(colName, iconOf(r.ImageIndex));
        item->setText(colSize, QString::number(r.Size));
        item->setText(colPacked, QString::number(r.Packed));
        item->setText(colRatio, QString::number(r.Ratio) + QLatin1Char('%'));
        item->setText(colModified, modifiedText(r.Modified));
        item->setText(colPath, qs(r.Path));
        // Sorting moves the rows, so each one carries its index in EntryList; SelectedRows reads
        // it back.
        item->setData(colName, RowRole, qulonglong(i));
        // The raw values go beside the texts for ZipRowItem to compare: a ratio shows "45%" but
        // sorts as 45.
        item->setData(colSize, ValueRole, qlonglong(r.Size));
        item->setData(colPacked, ValueRole, qlonglong(r.Packed));
        item->setData(colRatio, ValueRole, qlonglong(r.Ratio));
        item->setData(colModified, ValueRole, r.Modified.Value);
        for (int c : {colSize, colPacked, colRatio})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        rows << item;
    }
    lvZip->addTopLevelItems(rows);
    lvZip->setSortingEnabled(true);
    lvZip->setUpdatesEnabled(true);
}

// Gives indexes into EntryList, not positions on the screen. They hold until the list is filled
// again, and their order is that of the selection.
std::vector<size_t> TFormZip::SelectedRows() const
{
    std::vector<size_t> rows;
    for (const QTreeWidgetItem *item : lvZip->selectedItems())
        rows.push_back(size_t(item->data(colName, RowRole).toULongLong()));
    return rows;
}

void TFormZip::lvZipSelect()
{
    // The status line gets the selection's summary only while the owner reports that the
    // properties are showing; without that callback nothing is written.
    if (PropertiesShowing && PropertiesShowing())
        UI().ShowStatus(m_page->SelectionLine(SelectedRows()));
}

void TFormZip::fillPages()
{
    tvPages->clear();
    QList<QTreeWidgetItem *> items;
    for (const TZipPageItem &p : m_page->Pages) {
        auto *item = new QTreeWidgetItem({qs(p.Text)});
        // The shown text may differ from the entry's name, so the name is kept with the item.
        item->setData(0, KeyRole, QByteArray::fromStdString(p.EntryName));
        item->setIcon(0, iconOf(m_page->IconIndexOf(p.EntryName)));
        items << item;
    }
    tvPages->addTopLevelItems(items);
    if (!items.isEmpty())
        tvPages->setCurrentItem(items.front());
}

// Tells which of the two widgets has the focus in this window, or nullptr. The window remembers
// its focus widget even while another window is active.
QWidget *TFormZip::focusedZipWidget() const
{
    const QWidget *focus = window()->focusWidget();
    // The focus may sit in a child, such as the editor of a rename in place, so ancestors count
    // too.
    for (QWidget *w : {static_cast<QWidget *>(tvZip), static_cast<QWidget *>(lvZip)})
        if (focus && (focus == w || w->isAncestorOf(focus)))
            return w;
    return nullptr;
}

// True while either the page or its archive component is at work.
bool TFormZip::refuse() const
{
    return m_page->Busy() || m_page->Zip.Busy();
}

// Such a key comes twice. Accepting the ShortcutOverride makes Qt deliver it as a normal key press
// instead of firing a menu shortcut, and the KeyPress that follows runs the command. The modifiers
// must match exactly, so Ctrl+Shift+A is left to others.
bool TFormZip::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == tvZip || watched == lvZip)
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool del = key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier;
        const bool rename = key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier;
        const bool add = key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier;
        const bool unzip = key->key() == Qt::Key_U && key->modifiers() == Qt::ControlModifier;
        // In the Zips tree and the entry list these keys are the Zip menu's, not the Task menu's
        // (nor the list's select-all).
        if ((del || rename || add || unzip) && event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (del || rename || add || unzip) {
            if (del)
                miZipDeleteClick();
            else if (rename)
                miZipRenameClick();
            else if (add)
                miZipAddClick();
            else
                miZipUnzipClick();
            // Returning true ends the event here, so the tree or list does not act on the key as
            // well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
