// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "platform/MVDateTime.h"
#include "platform/MVResult.h"
#include "scheduling/MVdlgRunTaskModel.h"

class TMVTask;
class TMVRunControl;
class TdlgScheduleModel;

// The columns of the task list, in order; column 0 is the row's caption.
inline constexpr std::array<const char *, 12> TaskListColumns = {
    "Task Name",
    "Start Page Title",
    "Status",
    "Schedule",
    "Last Run",
    "Next Run",
    "Pages",
    "Resources",
    "Errors",
    "Starting URL",
    "Destination",
    "Download Method",
};

// The category box's entry that lists every scheduled and downloading task of all categories.
inline constexpr const char *ActiveTasksCategory = "Active Tasks";

// One row of the task list: the task it shows and what its columns, state image and colour show.
struct TTaskRow {
    TMVTask *Task = nullptr;
    std::array<std::string, 12> Columns;
    int StateImage = 0; // 0 idle, 1 running, 2 scheduled
    uint32_t Color = 0; // text colour, $00BBGGRR
    bool Selected = false;
};

// Which task commands can be used now (the page's buttons, the popup menu, the "&Task" menu).
struct TTaskCommands {
    bool Edit = false, Delete = false, Run = false, Schedule = false, Unschedule = false, Stop = false;
    bool Explore = false, Browse = false, CopyStartURL = false, CopyStartURLLocal = false;
};

// What the task editor answered when a task file was opened from outside.
struct TTaskEditAnswer {
    bool ok = false;
    bool replaceExisting = false;
    std::string category;
};

// The task list without its widgets: the tasks of one category or all active tasks, their row
// values, the commands on them, and the checks the scheduler makes. Every task file has at most
// one task object here, shared by every view and by the scheduler, so that no two objects of one
// task can disagree. The list owns its task objects; the run control it is given (if any) runs
// them: a run of a listed task is stopped when the list goes away. Main thread only.
//
// An object that no view, active task or run uses any more is released: taskReleased announces
// it, and it is deleted from a queued call. A message box or dialog runs a nested event loop in
// which the list may be rebuilt (and that queued call run), so whoever uses a task across such a
// call keeps a handle from Hold, never only the raw pointer.
class TMVTaskList : public QObject
{
    Q_OBJECT

public:
    TMVTaskList();
    ~TMVTaskList() override; // FormDestroy: releases every task object

    // The run control that starts, stops and shows the listed tasks (not owned; forgotten when
    // it is destroyed).
    void SetRunControl(TMVRunControl *runControl);
    TMVRunControl *RunControl() const { return m_runControl; }

    // The run dialog's question for RunTask: the chosen mode, or nothing for Cancel. Without an
    // answerer the question is answered Cancel (nothing changes).
    std::function<TRunDialogAnswer(TMVTask &task, const TdlgRunTaskModel &dialog)> OnAskRunMode;
    // The task editor for AddTaskFromFile (caption "Add a Task"). Without one the task is added
    // as it was read.
    std::function<TTaskEditAnswer(TMVTask &task, const std::string &caption)> OnEditTask;

    // The rows, top to bottom.
    const std::vector<TTaskRow> &Rows() const { return m_rows; }
    int RowOf(const TMVTask *task) const; // -1 when not listed
    TMVTask *TaskAt(int row) const;
    // A handle that keeps the list's object alive across a call that pumps events; empty when
    // the object is not the list's (any more).
    std::shared_ptr<TMVTask> Hold(const TMVTask *task) const;

    // The category box: its items and text, and the folder of the category being listed.
    std::vector<std::string> Categories;
    std::string CategoryText;
    std::string CategoryFolder;

    void FormShow();
    void FillCategories();
    void cmbCategoryChange(const std::string &text);

    // Reads "ActiveTasks.lst" into the settings' active tasks. With recover, a task left
    // downloading (or stopped, incomplete, complete) by a program that ended during its run
    // becomes "Incomplete" without schedule and leaves the list, as do tasks that are neither
    // scheduled nor downloading and files that are gone. Without it the entries are only read
    // (another program may be running them), so that saves of this program keep them listed.
    void LoadActiveTasks(bool recover = true);
    void ShowActiveTasks();
    void ShowCategory();
    void ShowTaskRow(TMVTask *task);
    // The task object of a task file: the one already held for that file, or a new one read
    // from it (not listed until ShowTaskRow).
    TMVTask *TaskForFile(const std::string &path);
    // Takes in tasks that another program scheduled, and reads again the files of idle listed
    // tasks that another program changed. Does nothing while a task is busy.
    void RefreshFromFiles();

    // Selection (the desktop list reports its own; the command line selects by task).
    void SetSelected(int row, bool selected);
    void SelectOnly(const TMVTask *task);
    TMVTask *SelectedTask() const; // the first selected row's
    std::vector<TMVTask *> SelectedTasks() const;

    // The scheduler's checks.
    TMVTask *FindDueTask(TDateTime now) const;
    TMVTask *FindDueTask() const;
    bool AnyTaskBusy() const;
    TMVTask *FindBusyTask(const TMVTask *after = nullptr) const;

    // Commands.
    void AddTask(std::unique_ptr<TMVTask> task);
    TMVTask *AddTaskFromFile(const std::string &path);
    // Asks for the run mode when the task has a URL list, then schedules it "Now"; false when
    // the question was cancelled or the task is busy.
    bool RunTask(TMVTask *task);
    void StopTask(TMVTask *task);
    void pmiRunClick();
    void pmiStopClick();
    void pmiUnscheduleClick();
    // The schedule dialog's result for the selected task; false when it is busy or none.
    bool Schedule(TMVTask *task, const std::string &scheduleText, TDateTime nextRun);
    bool Schedule(TMVTask *task, const TdlgScheduleModel &dialog);
    void Unschedule(TMVTask *task);
    // Asks, then moves each selected task's files to the trash and removes its row. Returns the
    // number of tasks deleted.
    int pmiDeleteClick();
    bool Rename(TMVTask *task, const std::string &newName); // lvTasksEdited
    void CopyStartURL() const;
    void CopyStartURLLocal() const;
    mv::Result<std::string> ErrorReport() const; // the selected row's; the report is opened
    void ExploreTask(TMVTask *task);
    // A click on a row's state image: idle runs, running stops, scheduled does nothing.
    void StateImageClick(int row);

    TTaskCommands UpdateCommands(bool runAnimating = false) const;
    static std::string StateImageHint(int stateImage); // "Run", "Stop", "Scheduled"
    static std::string TaskHint(const TMVTask &task);
    static std::array<std::string, 12> RowColumns(const TMVTask &task);
    static int StateImageOf(const TMVTask &task);
    static uint32_t RowColorOf(const TMVTask &task);
    // The local file of the task's start page below its destination.
    static std::string StartURLLocal(const TMVTask &task);

signals:
    void rowsReset();         // the list was rebuilt
    void rowChanged(int row); // a row's values changed (or it was added)
    void rowRemoved(int row);
    void commandsChanged(); // the selected row's task changed: UpdateCommands again
    // The object leaves the list (no row, active task or run uses it); it is deleted from a
    // queued call unless someone holds it. Forget the pointer.
    void taskReleased(const TMVTask *task);

private:
    void TaskChanged(TMVTask *task);
    void rebuild();
    bool isBusy(const TMVTask *task) const;
    bool keepsObject(const TMVTask *task) const;
    void releaseUnused();
    void deleteReleased();
    std::vector<std::shared_ptr<TMVTask>> holdSelected() const;
    void removeRow(int row);
    TMVTask *adopt(std::unique_ptr<TMVTask> task);
    void noteFileState(const TMVTask *task);
    bool fileChanged(const TMVTask *task) const;
    bool deleteTaskFiles(TMVTask *task);

    TMVRunControl *m_runControl = nullptr;
    QMetaObject::Connection m_runControlGone;
    std::vector<TTaskRow> m_rows;
    std::vector<std::shared_ptr<TMVTask>> m_tasks;    // one object per task file
    std::vector<std::shared_ptr<TMVTask>> m_released; // announced, deleted from a queued call
    bool m_deleteQueued = false;
    struct FileState {
        int64_t size = -1;
        int64_t modified = 0;
    };
    std::map<const TMVTask *, FileState> m_fileStates;
};

namespace mv
{
// A category name that names one folder below the Tasks folder.
bool isValidCategoryName(const std::string &name);
// Moves a file to the desktop's trash; false when it could not be moved.
bool moveToTrash(const std::string &path);
} // namespace mv

namespace mv::texts
{
inline constexpr const char *ConfirmDeleteTasks = "Are you sure you want to delete the selected Task/s? ";
} // namespace mv::texts
