// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>

#include <QFrame>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

// The Movrel DropZone: while the program is minimised, a small always-on-top bar at the top
// right of the desktop, folded to a thin strip. A link or files dragged onto it, or the pointer
// moved over it, unfold it; what is dropped goes to the main window's drop handler.
class TFormDropBar : public QWidget
{
    Q_OBJECT

public:
    // The drop handler and the pop-up menu (the tray menu) come from the main window.
    TFormDropBar(std::function<void(const QStringList &)> onDrop, QMenu *popupMenu, QWidget *parent = nullptr);

    std::function<void()> OnRestore; // btnRestore: the main window comes back

    QFrame *pnlDrop = nullptr;
    QLabel *imgDropZone = nullptr;
    QToolButton *btnExit = nullptr;
    QToolButton *btnRestore = nullptr;

    void Fold();
    void Unfold();
    bool Folded() const;
    bool Unfolded() const;
    // A pointer position over the bar: relative to the bar for a mouse move, on the screen for
    // a drag.
    void MouseMoveAt(int x, int y);

    void btnExitClick();
    void btnRestoreClick();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step();
    void setBevelRaised(bool raised);

    std::function<void(const QStringList &)> m_onDrop;
    QMenu *m_popup = nullptr;
    QTimer m_steps;
    int m_target = 0; // the height the bar steps towards
};
