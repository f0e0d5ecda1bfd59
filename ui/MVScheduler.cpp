// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVScheduler.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/MVClasses.h"
#include "ui/MVDropDownComboBox.h"
#include "ui/MVStatus.h"

namespace
{

// Shows the task list as a page with a category box, command buttons and a tree with one top-level
// item per task. The rows belong to the TMVTaskList: its signals rebuild, refresh or remove items
// here, while selection, renames and clicks go back to it by row number. Item positions must
// therefore match the list's rows. m_updating marks changes made by the page itself, so that they
// are not sent back as the person's edits. After an action, UpdateCommands asks the list which
// commands apply and enables the buttons to match. In this table, -1 leaves a column at the view's
// default width.
constexpr int ColumnWidths[12] = {100, 200, 100, 80, 85, 85, -1, 65, -1, 200, 200, 200};

// Only the caption (the task's name) can be edited in place.
class CaptionOnlyDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The editable flag that fillItem sets covers the whole item, so the column is checked here.
    // Without an editor the view does not start an edit.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return index.column() == 0 ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }
};

// The three state pictures: idle, running, scheduled.
QIcon drawStateIcon(int state)
{
    // A new pixmap has undefined contents, so it is cleared to transparent first. State 1 draws a
    // green triangle, state 2 a clock face, and any other value the grey disc.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (state == 1) {
        p.setBrush(QColor(30, 150, 60));
        p.setPen(QColor(20, 90, 40));
        const QPointF tri[] = {{4, 2}, {14, 8}, {4, 14}};
        p.drawPolygon(tri, 3);
    } else if (state == 2) {
        p.setBrush(QColor(255, 240, 180));
        p.setPen(QPen(QColor(0, 51, 102), 1.5));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9));
    } else {
        p.setBrush(QColor(200, 200, 200));
        p.setPen(QColor(120, 120, 120));
        p.drawEllipse(QRectF(3, 3, 10, 10));
    }
    return QIcon(pm);
}

QToolButton *flatButton(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton { background: white; padding: 2px 8px; }"
                                    "QToolButton:hover { background: navy; color: white; font-weight: bold; }"));
    return b;
}

} // namespace

TFormScheduler::TFormScheduler(TMVTaskList &list, QWidget *parent)
    : QWidget(parent)
    , m_list(list)
{
    setObjectName(QStringLiteral("FormScheduler"));
    for (int k = 0; k < 3; ++k)
        m_icons[k] = drawStateIcon(k);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The panel comes first because it creates the buttons that are connected below and that
    // UpdateCommands enables.
    layout->addWidget(buildPanel());

    lvTasks = new QTreeWidget(this);
    lvTasks->setObjectName(QStringLiteral("lvTasks"));
    lvTasks->setRootIsDecorated(false);
    lvTasks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click does not start an edit, because it is connected to OnBrowse. Renaming starts
    // with the edit key or a click on a row that is already selected.
    lvTasks->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    lvTasks->setItemDelegate(new CaptionOnlyDelegate(lvTasks));
    lvTasks->setUniformRowHeights(true);
    lvTasks->setAllColumnsShowFocus(true);
    QStringList headers;
    for (const char *caption : TaskListColumns)
        headers << QLatin1String(caption);
    lvTasks->setHeaderLabels(headers);
    for (int c = 0; c < 12; ++c)
        if (ColumnWidths[c] > 0)
            lvTasks->setColumnWidth(c, ColumnWidths[c]);
    // Mouse presses and tooltip requests arrive at the viewport, not at the tree itself, so the
    // filter goes there. Their positions are then already in the coordinates that itemAt and
    // columnAt expect.
    lvTasks->viewport()->installEventFilter(this);
    lvTasks->viewport()->setMouseTracking(true);
    layout->addWidget(lvTasks, 1);

    connect(&m_list, &TMVTaskList::rowsReset, this, &TFormScheduler::rowsReset);
    connect(&m_list, &TMVTaskList::rowChanged, this, &TFormScheduler::rowChanged);
    connect(&m_list, &TMVTaskList::rowRemoved, this, &TFormScheduler::rowRemoved);
    connect(&m_list, &TMVTaskList::commandsChanged, this, &TFormScheduler::UpdateCommands);
    connect(lvTasks, &QTreeWidget::itemSelectionChanged, this, &TFormScheduler::lvTasksChange);
    connect(lvTasks, &QTreeWidget::itemDoubleClicked, this, &TFormScheduler::lvTasksDblClick);
    connect(lvTasks, &QTreeWidget::itemChanged, this, &TFormScheduler::lvTasksEdited);
    connect(btnRun, &QToolButton::clicked, this, &TFormScheduler::btnRunClick);
    connect(btnStop, &QToolButton::clicked, this, &TFormScheduler::btnStopClick);
    connect(btnDelete, &QToolButton::clicked, this, &TFormScheduler::btnDeleteClick);
    // OnBrowse and OnSchedule are looked up at each click, so they may be set after construction.
    // While one is unset, its button does nothing.
    connect(btnBrowse, &QToolButton::clicked, this, [this] {
        if (OnBrowse)
            OnBrowse();
    });
    connect(btnSchedule, &QToolButton::clicked, this, [this] {
        if (OnSchedule)
            OnSchedule();
    });
    // Shows the rows the list already holds, since their signals were sent before this page was
    // connected.
    rowsReset();
}

TFormScheduler::~TFormScheduler()
{
    // The list's viewport reports to this page; it goes first, while the page is still whole.
    disconnect(cmbCategory, nullptr, this, nullptr);
    // The page only refers to the list, which can still send signals. One arriving after the tree
    // is deleted would reach rowsReset or rowChanged with no tree to work on.
    disconnect(&m_list, nullptr, this, nullptr);
    lvTasks->viewport()->removeEventFilter(this);
    delete lvTasks;
    lvTasks = nullptr;
}

QWidget *TFormScheduler::buildPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 3, 4, 3);
    auto *category = new mv::DropDownComboBox(Panel1);
    category->onDropDown = [this] { cmbCategoryDropDown(); };
    category->setObjectName(QStringLiteral("cmbCategory"));
    category->setEditable(true);
    // Typed text is not added to the items, because fillCategoryBox takes them from the list's
    // Categories.
    category->setInsertPolicy(QComboBox::NoInsert);
    category->setToolTip(QStringLiteral("Task Category"));
    category->setMinimumWidth(140);
    cmbCategory = category;
    row->addWidget(cmbCategory);
    btnRun = flatButton("btnRun", "Run", Panel1);
    btnStop = flatButton("btnStop", "Stop", Panel1);
    btnBrowse = flatButton("btnBrowse", "Browse", Panel1);
    btnSchedule = flatButton("btnSchedule", "Schedule", Panel1);
    btnDelete = flatButton("btnDelete", "Delete", Panel1);
    for (QToolButton *b : {btnRun, btnStop, btnBrowse, btnSchedule, btnDelete})
        row->addWidget(b);
    row->addStretch(1);
    // Committing a typed category (Enter) or choosing one from the list changes the view.
    connect(cmbCategory, &QComboBox::textActivated, this, &TFormScheduler::cmbCategoryChange);
    return Panel1;
}

void TFormScheduler::ApplyTheme()
{
    const QColor light = mv::themeColor(App().ColorLight);
    for (QWidget *w : {static_cast<QWidget *>(this), Panel1}) {
        // Starting from the widget's own palette means only the Window colour changes. The fill
        // flag is needed because a child widget otherwise lets its parent's background show
        // through.
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, light);
        w->setAutoFillBackground(true);
        w->setPalette(pal);
    }
}

void TFormScheduler::FormShow()
{
    ApplyTheme();
    m_list.FormShow();
    // Runs after the list's own FormShow, so the box shows the categories and the text which that
    // call leaves behind.
    fillCategoryBox();
    UpdateCommands();
}

void TFormScheduler::fillCategoryBox()
{
    // clear() also empties the edit field, so the text is put back last, with signals held until
    // then. As the box is editable, setCurrentText shows a category even if it is not among the
    // items.
    const QSignalBlocker block(cmbCategory);
    cmbCategory->clear();
    for (const std::string &c : m_list.Categories)
        cmbCategory->addItem(QString::fromStdString(c));
    cmbCategory->setCurrentText(QString::fromStdString(m_list.CategoryText));
}

// Collects the categories afresh each time the box opens. Refilling also replaces typed but
// uncommitted text with the list's CategoryText.
void TFormScheduler::cmbCategoryDropDown()
{
    m_list.FillCategories();
    fillCategoryBox();
}

void TFormScheduler::cmbCategoryChange()
{
    m_list.cmbCategoryChange(cmbCategory->currentText().toStdString());
    UpdateCommands();
}

QIcon TFormScheduler::StateIcon(int stateImage) const
{
    // Values outside 0 to 2 take the nearest picture, so 5 gives the scheduled one and -1 the idle
    // one.
    return m_icons[std::clamp(stateImage, 0, 2)];
}

QTreeWidgetItem *TFormScheduler::ItemAt(int row) const
{
    // Gives null for a row outside the tree, which callers use to detect a missing item.
    return row >= 0 && row < lvTasks->topLevelItemCount() ? lvTasks->topLevelItem(row) : nullptr;
}

// Callers set m_updating first, because each setText, setForeground and setIcon here can raise
// itemChanged, which lvTasksEdited would otherwise treat as a rename.
void TFormScheduler::fillItem(QTreeWidgetItem *item, const TTaskRow &row)
{
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    const QColor color = mv::themeColor(row.Color);
    for (int c = 0; c < 12; ++c) {
        item->setText(c, QString::fromStdString(row.Columns[size_t(c)]));
        item->setForeground(c, color);
    }
    item->setIcon(0, StateIcon(row.StateImage));
    // Kept with the item so that the tooltip can describe the state that is actually displayed.
    item->setData(0, Qt::UserRole, row.StateImage);
    // A column grows to show what its rows hold (dates were cut), up to a width that leaves the
    // others on the screen; the person may narrow it again.
    const QFontMetrics metrics(lvTasks->font());
    for (int c = 0; c < 12; ++c) {
        const int icon = c == 0 ? lvTasks->iconSize().width() + 8 : 0;
        // Text 100 pixels wide in column 2 wants 116, so a column of 100 grows to 116. Text of 500
        // pixels is held to 400. Columns are only widened here, so a short text never shrinks one.
        const int wanted = std::min(metrics.horizontalAdvance(item->text(c)) + 16 + icon, 400);
        if (wanted > lvTasks->columnWidth(c))
            lvTasks->setColumnWidth(c, wanted);
    }
}

void TFormScheduler::rowsReset()
{
    const QSignalBlocker block(lvTasks);
    m_updating = true;
    lvTasks->clear();
    for (const TTaskRow &row : m_list.Rows()) {
        // Passing the tree to the constructor appends the item, so the items follow the order of
        // Rows(). The item must be in the tree before setSelected, which works through the view.
        auto *item = new QTreeWidgetItem(lvTasks);
        fillItem(item, row);
        item->setSelected(row.Selected);
    }
    m_updating = false;
    // The selection handler was silenced during the rebuild, so the buttons are brought up to date
    // here.
    UpdateCommands();
}

void TFormScheduler::rowChanged(int row)
{
    if (row < 0 || row >= int(m_list.Rows().size()))
        return;
    m_updating = true;
    QTreeWidgetItem *item = ItemAt(row);
    // Fewer items than rows means the list has gained a row, and the item now at this position
    // belongs to a later one. With 3 items, 4 rows and row 1 reported, a new item goes in at 1 and
    // the old items 1 and 2 move down.
    if (!item || lvTasks->topLevelItemCount() < int(m_list.Rows().size())) {
        item = new QTreeWidgetItem;
        lvTasks->insertTopLevelItem(row, item);
    }
    fillItem(item, m_list.Rows()[size_t(row)]);
    m_updating = false;
}

void TFormScheduler::rowRemoved(int row)
{
    // Taking out a selected item changes the selection. Without the flag, lvTasksChange would
    // write selection flags back to the list in the middle of the removal.
    m_updating = true;
    // takeTopLevelItem hands over ownership, so the item is deleted here. For a row that does not
    // exist it returns null, and deleting null does nothing.
    delete lvTasks->takeTopLevelItem(row);
    m_updating = false;
    UpdateCommands();
}

void TFormScheduler::lvTasksChange()
{
    if (m_updating)
        return;
    // The signal does not say which rows changed, so the state of every row is sent. This comes
    // before UpdateCommands, so that the commands are judged on the new selection.
    for (int r = 0; r < lvTasks->topLevelItemCount(); ++r)
        m_list.SetSelected(r, lvTasks->topLevelItem(r)->isSelected());
    UpdateCommands();
}

TTaskCommands TFormScheduler::UpdateCommands()
{
    // An unset IsAnimating counts as false. The result is both emitted and returned, so other
    // parts can match their own commands to these buttons.
    const TTaskCommands c = m_list.UpdateCommands(IsAnimating && IsAnimating());
    btnRun->setEnabled(c.Run);
    btnStop->setEnabled(c.Stop);
    btnBrowse->setEnabled(c.Browse);
    btnSchedule->setEnabled(c.Schedule);
    btnDelete->setEnabled(c.Delete);
    emit commandsUpdated(c);
    return c;
}

void TFormScheduler::lvTasksDblClick()
{
    if (OnBrowse)
        OnBrowse();
}

void TFormScheduler::lvTasksEdited(QTreeWidgetItem *item, int column)
{
    // itemChanged fires for any column and also for changes made by code. Only a caption typed by
    // the person gets past this check.
    if (m_updating || column != 0)
        return;
    const int row = lvTasks->indexOfTopLevelItem(item);
    TMVTask *task = m_list.TaskAt(row);
    if (!task)
        return;
    const std::string typed = item->text(0).toStdString();
    if (typed == task->Name)
        return;
    // A failed rename has shown its message; the caption goes back to the task's name. The
    // list may have been rebuilt meanwhile, so the row is looked up again.
    m_list.Rename(task, typed);
    QTreeWidgetItem *now = ItemAt(row);
    TMVTask *shown = m_list.TaskAt(row);
    // Item and task are both looked up by row, so they are compared as a pair. If another task has
    // moved into this row, its caption is checked against its own name, not the old one.
    if (now && shown && now->text(0).toStdString() != shown->Name) {
        m_updating = true;
        now->setText(0, QString::fromStdString(shown->Name));
        m_updating = false;
    }
}

// True for the left part of column 0. The minimum of 22 pixels keeps the picture clickable when
// the view's icon size is small or not set.
bool TFormScheduler::overStateImage(QTreeWidgetItem *item, const QPoint &pos) const
{
    const QRect cell = lvTasks->visualItemRect(item);
    const int iconRight = cell.left() + lvTasks->iconSize().width() + 6 - lvTasks->header()->offset();
    return lvTasks->columnAt(pos.x()) == 0 && pos.x() <= std::max(iconRight, cell.left() + 22);
}

void TFormScheduler::lvTasksMouseDown(QMouseEvent *event)
{
    QTreeWidgetItem *item = lvTasks->itemAt(event->pos());
    const int row = item ? lvTasks->indexOfTopLevelItem(item) : -1;
    if (event->button() == Qt::RightButton) {
        // A right click on an unselected row makes it the only selected one, so the menu acts on
        // what was clicked. On a selected row the whole selection is kept.
        if (item && !item->isSelected()) {
            lvTasks->clearSelection();
            item->setSelected(true);
        }
        if (popTask)
            popTask->popup(lvTasks->viewport()->mapToGlobal(event->pos()));
        return;
    }
    if (event->button() == Qt::LeftButton && item && overStateImage(item, event->pos())) {
        // After the press has selected the row: running it may ask for the run mode.
        QTimer::singleShot(0, this, [this, row] {
            m_list.StateImageClick(row);
            UpdateCommands();
        });
    }
}

void TFormScheduler::lvTasks1MouseMove(QHelpEvent *event)
{
    QTreeWidgetItem *item = lvTasks->itemAt(event->pos());
    TMVTask *task = item ? m_list.TaskAt(lvTasks->indexOfTopLevelItem(item)) : nullptr;
    // Only the first column has hints. Over another column or empty space, a tip that is still up
    // is taken down.
    if (!task || lvTasks->columnAt(event->pos().x()) != 0) {
        QToolTip::hideText();
        return;
    }
    const std::string hint = overStateImage(item, event->pos())
                                 ? TMVTaskList::StateImageHint(item->data(0, Qt::UserRole).toInt())
                                 : TMVTaskList::TaskHint(*task);
    const QString text = QString::fromStdString(hint);
    // A tip already showing this text stays up. A different one is hidden before the new text
    // appears.
    if (QToolTip::text() != text)
        QToolTip::hideText();
    QToolTip::showText(event->globalPos(), text, lvTasks->viewport());
}

bool TFormScheduler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvTasks->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            lvTasksMouseDown(static_cast<QMouseEvent *>(event));
        if (event->type() == QEvent::ToolTip) {
            lvTasks1MouseMove(static_cast<QHelpEvent *>(event));
            // Marks the tooltip request as handled, so the view does not answer it too. Mouse
            // presses fall through to the base class instead, so the view still selects the row.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The three handlers from here on leave the work to the list, which acts on the selection it was
// given by lvTasksChange. The buttons are then refreshed, as the action may have changed what is
// possible.
void TFormScheduler::btnRunClick()
{
    m_list.pmiRunClick();
    UpdateCommands();
}

void TFormScheduler::btnStopClick()
{
    m_list.pmiStopClick();
    UpdateCommands();
}

void TFormScheduler::btnDeleteClick()
{
    m_list.pmiDeleteClick();
    UpdateCommands();
}
