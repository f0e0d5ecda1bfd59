// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVDropBar.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/MVDesktopModel.h"

using mv::DropBarLogic;

namespace
{

// Runs a frameless, topmost bar that slides between a thin strip and its full height and hands
// dropped links, files or text to a callback. Mouse moves, drags and moves caught on the child
// widgets meet in MouseMoveAt(), which asks DropBarLogic whether to unfold, fold or raise the
// bevel. Fold() and Unfold() set m_target and start a timer; step() then changes the height tick
// by tick, so a slide can be reversed midway. The two small buttons, made by the helper here, act
// through the popup menu and OnRestore.
QToolButton *glyphButton(const char *name, const char *hint, const char *icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(hint));
    b->setAutoRaise(true);
    b->setFixedSize(16, 16);
    b->setIconSize(QSize(12, 12));
    b->setIcon(QIcon(mv::iconFile(QLatin1String(icon))));
    return b;
}

// The dropped text or the dropped files' paths, as the main window's drop handler takes them.
QStringList droppedItems(const QMimeData *data)
{
    QStringList items;
    // URLs go before text, since a dragged link often carries both and would otherwise be taken in
    // its plain text form. Plain text becomes a single item, even with several lines.
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls())
            items << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    } else if (data->hasText()) {
        items << data->text().trimmed();
    }
    // Text of nothing but blanks is trimmed to an empty string and removed here, so the caller can
    // tell a useless drop by the empty list.
    items.removeAll(QString());
    return items;
}

} // namespace

// The popup menu is borrowed: it may be null, and otherwise has to outlive the bar.
TFormDropBar::TFormDropBar(std::function<void(const QStringList &)> onDrop, QMenu *popupMenu, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_onDrop(std::move(onDrop))
    , m_popup(popupMenu)
{
    setObjectName(QStringLiteral("FormDropBar"));
    setWindowTitle(QStringLiteral("Movrel DropZone"));
    // The bar appears without taking the keyboard focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAcceptDrops(true);
    // Without tracking, moves are reported only while a button is held, and hovering would not
    // unfold the bar. The panel and the picture need it too, as they cover most of the bar.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The width is fixed by equal minimum and maximum; the height stays free from 1 up to the full
    // height, which is the room step() works in.
    setMinimumSize(DropBarLogic::Width, 1);
    setMaximumSize(DropBarLogic::Width, DropBarLogic::Height);
    resize(DropBarLogic::Width, DropBarLogic::Height);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Folded, the bar is shorter than what it holds: its contents are cut, not squeezed.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    pnlDrop = new QFrame(this);
    pnlDrop->setObjectName(QStringLiteral("pnlDrop"));
    pnlDrop->setFrameShadow(QFrame::Sunken);
    pnlDrop->setLineWidth(2);
    pnlDrop->setMouseTracking(true);
    pnlDrop->installEventFilter(this);
    outer->addWidget(pnlDrop);
    auto *row = new QHBoxLayout(pnlDrop);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    imgDropZone = new QLabel(pnlDrop);
    imgDropZone->setObjectName(QStringLiteral("imgDropZone"));
    imgDropZone->setFixedSize(144, 202);
    imgDropZone->setScaledContents(true);
    imgDropZone->setPixmap(QPixmap(mv::iconFile(QStringLiteral("dropzone.png"))));
    imgDropZone->setMouseTracking(true);
    imgDropZone->installEventFilter(this);
    imgDropZone->setAlignment(Qt::AlignTop);
    row->addWidget(imgDropZone, 0, Qt::AlignTop);
    auto *strip = new QWidget(pnlDrop);
    strip->setFixedWidth(18);
    auto *buttons = new QVBoxLayout(strip);
    buttons->setContentsMargins(1, 1, 1, 1);
    buttons->setSpacing(2);
    btnExit = glyphButton("btnExit", "Exit", "dropbar-exit.png", strip);
    btnRestore = glyphButton("btnRestore", "Restore", "dropbar-restore.png", strip);
    buttons->addWidget(btnExit);
    buttons->addWidget(btnRestore);
    buttons->addStretch(1);
    row->addWidget(strip, 0, Qt::AlignTop);
    connect(btnExit, &QToolButton::clicked, this, &TFormDropBar::btnExitClick);
    connect(btnRestore, &QToolButton::clicked, this, &TFormDropBar::btnRestoreClick);

    // Folding and unfolding go in small steps, so the bar slides rather than jumps.
    m_steps.setInterval(10);
    connect(&m_steps, &QTimer::timeout, this, &TFormDropBar::step);
}

// Puts the bar in its place anew at each show and starts folding, so a bar at full height is seen
// for a moment before it slides shut.
void TFormDropBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(DropBarLogic::placement(screen->geometry()));
    imgDropZone->setToolTip(QStringLiteral("This is the Movrel DropZone.\nYou can Drag and Drop links from your\n"
                                           "preferred browser onto here, to quickly\nzip up a website, or save some "
                                           "web information."));
    Fold();
}

// The target is tested as well as the height, so a bar that is still a strip but has begun to
// unfold does not count as folded.
bool TFormDropBar::Folded() const
{
    return DropBarLogic::folded(height()) && m_target <= DropBarLogic::FoldedHeight;
}

bool TFormDropBar::Unfolded() const
{
    return DropBarLogic::unfolded(height());
}

// The bevel drops at once while the height follows in steps. Calling this during an unfolding just
// turns the direction, as step() compares m_target with the height on each tick.
void TFormDropBar::Fold()
{
    setBevelRaised(false);
    m_target = DropBarLogic::FoldedHeight;
    m_steps.start();
}

void TFormDropBar::Unfold()
{
    m_target = DropBarLogic::UnfoldedHeight;
    m_steps.start();
}

void TFormDropBar::step()
{
    const int h = height();
    const int next = m_target > h ? DropBarLogic::unfoldStep(h) : DropBarLogic::foldStep(h);
    // No further change from the step function means the end is reached; without this stop the
    // timer would go on firing every 10 ms.
    if (next == h) {
        m_steps.stop();
        return;
    }
    resize(width(), std::max(next, 1));
    // Stops on the tick that reaches the end position, judged by the direction taken in this step.
    if ((m_target > h && DropBarLogic::unfolded(next)) || (m_target <= h && DropBarLogic::folded(next)))
        m_steps.stop();
}

void TFormDropBar::setBevelRaised(bool raised)
{
    pnlDrop->setFrameShape(raised ? QFrame::Panel : QFrame::StyledPanel);
    pnlDrop->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

void TFormDropBar::MouseMoveAt(int x, int y)
{
    // The panel's caption, hidden behind the picture, keeps the last position for a look in a debugger.
    pnlDrop->setProperty("caption", QString::number(x) + QLatin1Char(',') + QString::number(y));
    // The bar's own horizontal position is passed along because x may be relative to the bar or,
    // for a drag, on the screen.
    const DropBarLogic::Move m = DropBarLogic::mouseMove(x, y, pos().x());
    // Folding wins over unfolding when both are asked for. Fold() also comes last, so that it
    // lowers a bevel raised just before it.
    if (m.unfold && !m.fold)
        Unfold();
    if (m.raiseBevel)
        setBevelRaised(true);
    if (m.fold)
        Fold();
}

void TFormDropBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    MouseMoveAt(p.x(), p.y());
    QWidget::mouseMoveEvent(event);
}

// The real cursor position is checked, so a leave event with the pointer still inside the bar does
// not fold it.
void TFormDropBar::leaveEvent(QEvent *event)
{
    // The pointer gone from the bar folds it, wherever it went.
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (!rect().contains(p))
        Fold();
    QWidget::leaveEvent(event);
}

bool TFormDropBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && (watched == pnlDrop || watched == imgDropZone)) {
        // The position is converted from the child's coordinates to the bar's, the same ones
        // mouseMoveEvent() uses. The event is then passed on, not swallowed.
        const QPoint p = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        MouseMoveAt(p.x(), p.y());
    }
    return QWidget::eventFilter(watched, event);
}

void TFormDropBar::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popup)
        m_popup->popup(event->globalPos());
}

// Accepting here is what makes Qt deliver the later move and drop events. Data with neither URLs
// nor text is left unaccepted, and the bar does not react to it.
void TFormDropBar::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) {
        event->acceptProposedAction();
        const QPoint p = mapToGlobal(event->position().toPoint());
        MouseMoveAt(p.x(), p.y());
    }
}

void TFormDropBar::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
    const QPoint p = mapToGlobal(event->position().toPoint());
    MouseMoveAt(p.x(), p.y());
}

// A drop that yields no items is not accepted and does not reach the handler.
void TFormDropBar::dropEvent(QDropEvent *event)
{
    const QStringList items = droppedItems(event->mimeData());
    if (items.isEmpty())
        return;
    event->acceptProposedAction();
    // The handler may restore the main window, which releases this bar later, never under it.
    if (m_onDrop)
        m_onDrop(items);
}

// Uses the menu's own action, so leaving from here runs the same code as the menu entry. The
// caption has to match exactly, ampersand included; if the entry is renamed, the button does
// nothing.
void TFormDropBar::btnExitClick()
{
    if (!m_popup)
        return;
    for (QAction *a : m_popup->actions())
        if (a->text() == QStringLiteral("&Exit")) {
            a->trigger();
            return;
        }
}

void TFormDropBar::btnRestoreClick()
{
    // Calling an empty std::function throws, hence the test.
    if (OnRestore)
        OnRestore();
}
