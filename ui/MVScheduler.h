// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>

#include <QWidget>

#include "scheduling/MVScheduler.h"

namespace mv
{
class DropDownComboBox;
}
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QHelpEvent;
class QMouseEvent;

// The Tasks page: the tasks of one category (or all active tasks) with their state, schedule
// and statistics, the category box and the command buttons. It shows the task list and hands
// the person's commands to it.
class TFormScheduler : public QWidget
{
    Q_OBJECT

public:
    explicit TFormScheduler(TMVTaskList &list, QWidget *parent = nullptr);
    ~TFormScheduler() override;

    TMVTaskList &List() { return m_list; }

    QWidget *Panel1 = nullptr;
    mv::DropDownComboBox *cmbCategory = nullptr;
    QToolButton *btnRun = nullptr;
    QToolButton *btnStop = nullptr;
    QToolButton *btnBrowse = nullptr;
    QToolButton *btnSchedule = nullptr;
    QToolButton *btnDelete = nullptr;
    QTreeWidget *lvTasks = nullptr;

    // What the main window adds: the pop-up menu, the run animation, and the commands that
    // need its dialogs and pages.
    QMenu *popTask = nullptr;
    std::function<bool()> IsAnimating;
    std::function<void()> OnBrowse;   // offline in the default browser
    std::function<void()> OnSchedule; // the schedule dialog for the selected task

    void FormShow();
    void ApplyTheme();
    TTaskCommands UpdateCommands();
    QIcon StateIcon(int stateImage) const;
    // The item of a list row (nullptr when there is none).
    QTreeWidgetItem *ItemAt(int row) const;

    void cmbCategoryChange();
    void cmbCategoryDropDown();
    void lvTasksChange();
    void lvTasksDblClick();
    void lvTasksEdited(QTreeWidgetItem *item, int column);
    void lvTasksMouseDown(QMouseEvent *event);
    void lvTasks1MouseMove(QHelpEvent *event);
    void btnRunClick();
    void btnStopClick();
    void btnDeleteClick();

signals:
    void commandsUpdated(const TTaskCommands &commands);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rowsReset();
    void rowChanged(int row);
    void rowRemoved(int row);
    void fillItem(QTreeWidgetItem *item, const TTaskRow &row);
    void fillCategoryBox();
    bool overStateImage(QTreeWidgetItem *item, const QPoint &pos) const;
    QWidget *buildPanel();

    TMVTaskList &m_list;
    bool m_updating = false;
    QIcon m_icons[3];
};
