// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVExplore.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/MVURL.h"
#include "core/MVUrlList.h"
#include "core/TMVApp.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVUserInterface.h"
#include "ui/MVZipPrograms.h"

namespace
{

// Lists a task's items in a table, builds the texts of a row when it is first painted, and offers
// marking and browsing from a context menu. ShowItem() adds an item or refreshes its row; data()
// calls fill() for rows without texts, while the colour is read from the item's present state.
// BeginUpdate() and EndUpdate() bracket bulk loads so that the view gets one reset instead of a
// notice per row. The model keeps bare item pointers, so Clear() must run before the view reads
// rows whose items are gone. Menu commands work on the selected rows and App().ActiveTask.
const char *const Captions[TExploreModel::ColumnCount] = {
    "Mark", "Status", "Title", "URL", "Type", "Size", "Last Modified", "Download Result", "Level", "Referrer"};
// Pixel widths in the same column order as Captions, which is also the order of the strings fill()
// takes from RowColumns().
const int Widths[TExploreModel::ColumnCount] = {40, 70, 150, 150, 60, 70, 80, 100, 50, 200};

// The six mark images: nothing, download (a down arrow), map (a page), update (two turning
// arrows), error (a cross) and done (a tick), drawn here so that they follow no platform theme.
QIcon markImage(int index)
{
    // The index is the position in MarkImages. Index 0 gives a transparent image and not a null
    // icon, so unmarked rows keep the same indent and the same place to click.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    if (index == 0)
        return QIcon(pm);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 2);
    switch (index) {
    case 1: // download
        pen.setColor(QColor(0, 110, 200));
        p.setPen(pen);
        p.drawLine(8, 2, 8, 12);
        p.drawLine(4, 8, 8, 12);
        p.drawLine(12, 8, 8, 12);
        p.drawLine(3, 14, 13, 14);
        break;
    case 2: // map
        pen.setColor(QColor(120, 80, 0));
        pen.setWidth(1);
        p.setPen(pen);
        p.drawRect(3, 2, 10, 12);
        p.drawLine(5, 6, 11, 6);
        p.drawLine(5, 9, 11, 9);
        p.drawLine(5, 12, 9, 12);
        break;
    case 3: // update
        pen.setColor(QColor(0, 140, 60));
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree. The arcs run from 30 to 180 and from 210
        // to 360 degrees, and the two short lines at the gaps stand for the arrow heads.
        p.drawArc(3, 3, 10, 10, 30 * 16, 150 * 16);
        p.drawArc(3, 3, 10, 10, 210 * 16, 150 * 16);
        p.drawLine(13, 4, 13, 8);
        p.drawLine(3, 12, 3, 8);
        break;
    case 4: // error
        pen.setColor(QColor(200, 0, 0));
        p.setPen(pen);
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    default: // done
        pen.setColor(QColor(0, 128, 0));
        p.setPen(pen);
        p.drawLine(3, 8, 7, 12);
        p.drawLine(7, 12, 13, 4);
        break;
    }
    return QIcon(pm);
}

// $00BBGGRR as a colour.
QColor colorOf(uint32_t bgr)
{
    // Red sits in the lowest byte: 0x00C86E00 gives red 0, green 110 and blue 200.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

// The list is flat: a valid parent is a row, and rows have no children. Answering with the full
// count there would make the tree view show the list again beneath each row.
int TExploreModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int TExploreModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TExploreModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(Captions[section]);
    return {};
}

// Gives null for a row out of range, including the -1 of an invalid index. The sign is tested
// before the cast, which would turn -1 into a huge number.
TMVQItem *TExploreModel::ItemAt(int row) const
{
    return row >= 0 && size_t(row) < m_items.size() ? m_items[size_t(row)] : nullptr;
}

// Builds the cached texts and image of one row from the item as it is now. It is const because
// data() calls it during painting, yet it changes the cache. RowColumns() has to return at least
// ColumnCount strings, as they are indexed without a check.
void TExploreModel::fill(int row) const
{
    const TMVQItem *item = m_items[size_t(row)];
    auto text = std::make_unique<RowText>();
    const std::vector<std::string> columns = mv::explore::RowColumns(item->Task, item);
    for (int c = 0; c < ColumnCount; ++c)
        text->columns[c] = QString::fromStdString(columns[size_t(c)]);
    const int image = mv::explore::MarkImageIndex(item);
    // An item in the "Downloaded" state keeps the image its row had.
    text->image = image >= 0 ? image : (m_text[size_t(row)] ? m_text[size_t(row)]->image : 0);
    // Counts rows that have texts, so a refill of the same row adds nothing.
    if (!m_text[size_t(row)])
        ++m_filled;
    m_text[size_t(row)] = std::move(text);
}

QVariant TExploreModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_items.size())
        return {};
    const int row = index.row();
    const TMVQItem *item = m_items[size_t(row)];
    // The colour comes straight from the item's state and does not build the row's texts.
    if (role == Qt::ForegroundRole)
        return colorOf(mv::explore::RowColor(item->State()));
    // Other roles are turned away before fill(), so that a query for a tooltip or font does not
    // cost the building of a row.
    if (role != Qt::DisplayRole && role != Qt::DecorationRole)
        return {};
    if (!m_text[size_t(row)])
        fill(row); // the row's first paint
    const RowText &text = *m_text[size_t(row)];
    // The mark image belongs to the first column; an image number beyond MarkImages gives an empty
    // value, not a bad access.
    if (role == Qt::DecorationRole)
        return index.column() == 0 && size_t(text.image) < MarkImages.size() ? QVariant(MarkImages[size_t(text.image)])
                                                                             : QVariant();
    return text.columns[index.column()];
}

// Calls may be nested and the counter lets just the outermost pair reset the model: two calls take
// m_bulk to 1 and 2, two EndUpdate() calls back to 1 and 0, and the last one ends the reset. Each
// call needs its EndUpdate(), or the view stays in the middle of a reset.
void TExploreModel::BeginUpdate()
{
    if (m_bulk++ == 0)
        beginResetModel();
}

void TExploreModel::EndUpdate()
{
    // A call without a matching BeginUpdate() is ignored and cannot push the counter below zero.
    if (m_bulk > 0 && --m_bulk == 0)
        endResetModel();
}

void TExploreModel::Clear()
{
    // Inside a bulk update the reset is already open, and a second one must not begin. The counter
    // is left as it is, so the outer EndUpdate() still closes that reset.
    if (m_bulk == 0)
        beginResetModel();
    // The items may be gone already: only our own records are dropped.
    m_items.clear();
    m_rowOf.clear();
    m_text.clear();
    m_filled = 0;
    if (m_bulk == 0)
        endResetModel();
}

// The item's address is its key, so showing the same item twice refreshes one row. New items go to
// the end, and a null item is ignored.
void TExploreModel::ShowItem(TMVQItem *item)
{
    if (!item)
        return;
    const auto it = m_rowOf.find(item);
    if (it == m_rowOf.end()) {
        const int row = int(m_items.size());
        // Qt requires row insertions to be announced before the data changes and closed after it.
        // In a bulk update the running reset covers them.
        if (m_bulk == 0)
            beginInsertRows(QModelIndex(), row, row);
        m_items.push_back(item);
        // The empty entry marks a row without texts. m_items, m_text and m_rowOf must grow
        // together, since the row number indexes the first two and is the value in the third.
        m_text.emplace_back();
        m_rowOf.emplace(item, row);
        if (m_bulk == 0)
            endInsertRows();
        return;
    }
    // A row that has its texts shows the item as it is now; the others wait for their paint.
    const int row = it->second;
    if (m_text[size_t(row)]) {
        fill(row);
        if (m_bulk == 0)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    } else if (m_bulk == 0) {
        emit dataChanged(index(row, 0), index(row, 0), {Qt::ForegroundRole});
    }
}

TFormExplore::TFormExplore(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FormExplore"));
    for (int k = 0; k < 6; ++k)
        m_model.MarkImages.push_back(markImage(k));
    // The view is a child of this widget, while the model is a member that it points to but does
    // not own.
    lvExplore = new QTreeView(this);
    lvExplore->setObjectName(QStringLiteral("lvExplore"));
    lvExplore->setModel(&m_model);
    lvExplore->setRootIsDecorated(false);
    lvExplore->setUniformRowHeights(true); // rows are measured once, not each for itself
    lvExplore->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvExplore->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvExplore->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvExplore->setFrameShape(QFrame::NoFrame);
    lvExplore->setContextMenuPolicy(Qt::NoContextMenu); // the right button is handled below
    lvExplore->header()->setStretchLastSection(false);
    for (int c = 0; c < TExploreModel::ColumnCount; ++c)
        lvExplore->setColumnWidth(c, Widths[c]);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvExplore);
    // In a scrolling view the mouse events arrive at the viewport, not at the view itself.
    lvExplore->viewport()->installEventFilter(this);
    buildMenu();
    // setModel() creates the selection model, so this connection has to come after it; another
    // setModel() call would bring a new selection model without the connection.
    connect(lvExplore->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormExplore::UpdateMenu);
    connect(lvExplore, &QTreeView::doubleClicked, this, [this] { BrowseClick(BrowseTarget::DoubleClick); });
    UpdateMenu();
}

TFormExplore::~TFormExplore()
{
    // A task that still points at this view must not call it once it is gone.
    if (TMVTask *task = App().ActiveTask; task && task->ExploreView == this)
        task->ExploreView = nullptr;
    // Done while the view still exists, so it lets go of the rows before the model member is
    // destroyed.
    m_model.Clear();
}

void TFormExplore::buildMenu()
{
    using mv::explore::MarkCommand;
    popExplore = new QMenu(this);
    popExplore->setObjectName(QStringLiteral("popExplore"));
    // The command is captured by value, since the lambda outlives this function and runs when the
    // entry is chosen.
    auto add = [this](QMenu *menu, const char *name, const char *caption, MarkCommand command) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, command] { Mark(command); });
    };
    QMenu *download = popExplore->addMenu(QStringLiteral("Mark for download"));
    add(download, "pmiDownloadSelected", "Selected", MarkCommand::DownloadSelected);
    add(download, "pmiDownloadAll", "All", MarkCommand::DownloadAll);
    download->addSeparator();
    add(download, "pmiDownloadAllErrors", "All errors", MarkCommand::DownloadAllErrors);
    add(download, "pmiDownloadAllUnmarked", "All unmarked", MarkCommand::DownloadAllUnmarked);
    QMenu *update = popExplore->addMenu(QStringLiteral("Mark for update"));
    add(update, "pmiUpdateSelected", "Selected", MarkCommand::UpdateSelected);
    add(update, "pmiUpdateAll", "All", MarkCommand::UpdateAll);
    QMenu *map = popExplore->addMenu(QStringLiteral("Mark for mapping"));
    add(map, "pmiMapSelected", "Selected", MarkCommand::MapSelected);
    add(map, "pmiMapAll", "All", MarkCommand::MapAll);
    QMenu *unmark = popExplore->addMenu(QStringLiteral("Unmark"));
    add(unmark, "pmiUnmarkSelected", "Selected", MarkCommand::UnmarkSelected);
    add(unmark, "pmiUnmarkAll", "All", MarkCommand::UnmarkAll);
    popExplore->addSeparator();
    QMenu *browse = popExplore->addMenu(QStringLiteral("&Browse"));
    QMenu *offline = browse->addMenu(QStringLiteral("&Offline"));
    QMenu *online = browse->addMenu(QStringLiteral("On Internet"));
    auto target = [this](QMenu *menu, const char *name, const char *caption, BrowseTarget t) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, t] { BrowseClick(t); });
    };
    target(offline, "pmiOfflineIE", "&Internet Explorer", BrowseTarget::OfflineIE);
    target(offline, "pmiOfflineNetscape", "&Netscape Navigator", BrowseTarget::OfflineNetscape);
    target(online, "pmiOnlineIE", "&Internet Explorer", BrowseTarget::OnlineIE);
    target(online, "pmiOnlineNetscape", "&Netscape Navigator", BrowseTarget::OnlineNetscape);
    // These are the submenu entries themselves: without a selection the whole submenu is closed
    // off, its "All" commands included.
    m_selectionItems = {download->menuAction(),
                        update->menuAction(),
                        map->menuAction(),
                        unmark->menuAction(),
                        browse->menuAction()};
    // A model reset clears the selection without a selectionChanged signal, so the entries are
    // brought up to date again whenever the menu opens.
    connect(popExplore, &QMenu::aboutToShow, this, &TFormExplore::UpdateMenu);
}

void TFormExplore::UpdateMenu()
{
    const bool selected = lvExplore->selectionModel()->hasSelection();
    for (QAction *a : m_selectionItems)
        a->setEnabled(selected);
}

// The items come in the order of the selection model, which need not be the order on the screen.
std::vector<TMVQItem *> TFormExplore::SelectedItems() const
{
    std::vector<TMVQItem *> items;
    for (const QModelIndex &index : lvExplore->selectionModel()->selectedRows())
        if (TMVQItem *item = m_model.ItemAt(index.row()))
            items.push_back(item);
    return items;
}

// Prefers the current row, but only if it is selected: a Ctrl+click that deselects a row leaves it
// current. Otherwise the first selected item is taken, or null with an empty selection.
TMVQItem *TFormExplore::selectedItem() const
{
    const QModelIndex current = lvExplore->currentIndex();
    if (current.isValid() && lvExplore->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return m_model.ItemAt(current.row());
    const std::vector<TMVQItem *> items = SelectedItems();
    return items.empty() ? nullptr : items.front();
}

// The selection is passed with every command, the "All" ones too; which items are affected is
// decided in mv::explore::Mark().
void TFormExplore::Mark(mv::explore::MarkCommand command)
{
    TMVTask *task = App().ActiveTask;
    if (!task)
        return;
    mv::explore::Mark(task, command, SelectedItems());
}

// Online targets hand the item's address, or a page written around it, to the chosen browser. The
// offline ones and a double click open a local copy, unpacked first unless the task is in intranet
// mode. Without a selected item or an active task nothing happens.
void TFormExplore::BrowseClick(BrowseTarget target)
{
    TMVQItem *item = selectedItem();
    TMVTask *task = App().ActiveTask;
    if (!item || !task)
        return;
    // Index 3 is the "URL" column in Captions; moving the columns means changing it here.
    const std::string url = mv::explore::RowColumns(task, item)[3];
    if (target == BrowseTarget::OnlineIE || target == BrowseTarget::OnlineNetscape) {
        const std::string page = App().NoAds ? url : mv::explore::WriteFramePage(url);
        const std::string program = mv::installedProgram(target == BrowseTarget::OnlineIE
                                                             ? mv::BrowseProgram::InternetExplorer
                                                             : mv::BrowseProgram::NetscapeNavigator);
        // An empty program or page name ends the command without a message.
        if (!program.empty() && !page.empty())
            mv::runProgram(program, page);
        return;
    }
    std::string local;
    if (task->IntranetMode) {
        // In this mode Destination serves as the folder the path is built on, so the archive steps
        // below are left out.
        local = LocalFilePath(task->Destination, DirectoryURL(url), url);
    } else {
        if (!mv::fileExists(task->Destination)) {
            UI().MessageDlg("Zip file does not exist", TMsgDlgType::mtError, TMsgDlgButtons::OK);
            return;
        }
        // The handler must have unpacked before the path in the temporary folder is used, and
        // false from it gives up the command. With no handler set, the path is used as it stands.
        if (OnUnpackArchive && !OnUnpackArchive(*task))
            return;
        local = LocalFilePath(App().GetTempFolder(), DirectoryURL(url), url);
    }
    // A double click names no browser, so the file goes to OpenDocument() and the program lookup
    // is skipped.
    if (target == BrowseTarget::DoubleClick) {
        UI().OpenDocument(local);
        return;
    }
    const std::string program = mv::installedProgram(target == BrowseTarget::OfflineIE
                                                         ? mv::BrowseProgram::InternetExplorer
                                                         : mv::BrowseProgram::NetscapeNavigator);
    if (!program.empty())
        mv::runProgram(program, local);
}

bool TFormExplore::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvExplore->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = lvExplore->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::RightButton) {
            // A right click on a row outside the selection selects that row alone; on a selected
            // row it leaves a multiple selection whole, so the menu can act on all of it.
            if (index.isValid() && !lvExplore->selectionModel()->isRowSelected(index.row(), QModelIndex()))
                lvExplore->selectionModel()->select(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            UpdateMenu();
            popExplore->popup(mouse->globalPosition().toPoint());
            // Swallows the press, so the view does not process it and alter the selection just
            // settled.
            return true;
        }
        // A press on a row's mark image toggles the mark of a waiting item.
        if (mouse->button() == Qt::LeftButton && index.isValid() && index.column() == 0) {
            const QRect cell = lvExplore->visualRect(index);
            // A view with no icon size set reports an invalid one, and 16 is assumed, the size
            // markImage() draws. The active strip is then 16 + 6 = 22 pixels wide: in a cell
            // starting at 0, x = 21 toggles and x = 22 does not.
            const int icon = lvExplore->iconSize().isValid() ? lvExplore->iconSize().width() : 16;
            if (mouse->position().x() < cell.left() + icon + 6) {
                if (TMVQItem *item = m_model.ItemAt(index.row()))
                    mv::explore::ToggleMark(item);
            }
        }
    }
    // A left press goes on to the view even after a toggle, so the row is selected as usual. The
    // second press of a double click has an event type of its own and does not toggle the mark
    // back.
    return QWidget::eventFilter(watched, event);
}
