// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The task list's commands: add, run, stop, schedule, unschedule, delete, rename, copy, the
// error report, explore, and which of them can be used now.
#include <algorithm>

#include "core/MVUrlList.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "core/MVRunFolders.h"
#include "core/MVTexts.h"
#include "platform/MVFiles.h"
#include "platform/MVTrash.h"
#include "platform/MVText.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVErrorReport.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"

void TMVTaskList::AddTask(std::unique_ptr<TMVTask> task)
{
    TMVTask *t = adopt(std::move(task));
    (void)t->Save();
    ShowTaskRow(t);
    emit commandsChanged();
}

TMVTask *TMVTaskList::AddTaskFromFile(const std::string &file)
{
    const std::string path = file; // a copy: relisting may release the object that held it
    // Held across the editor, whose event loop may relist the tasks.
    const std::shared_ptr<TMVTask> held = Hold(TaskForFile(path));
    TMVTask *task = held.get();
    const TTaskEditAnswer answer = OnEditTask ? OnEditTask(*task, "Add a Task") : TTaskEditAnswer{true, false, {}};
    if (!answer.ok) {
        releaseUnused();
        return nullptr;
    }
    if (answer.replaceExisting) {
        // The list is read again: the object shown for the file may be another one now.
        cmbCategoryChange(answer.category);
        for (const TTaskRow &row : m_rows)
            if (mv::sameText(row.Task->FileName, path))
                return row.Task;
        return nullptr;
    }
    (void)task->Save();
    if (Hold(task) != held) // relisted meanwhile: the list's object of the file is shown
        task = TaskForFile(path);
    ShowTaskRow(task);
    emit commandsChanged();
    return task;
}

bool TMVTaskList::RunTask(TMVTask *task)
{
    // A running task is not scheduled again: the scheduler would start it a second time.
    if (!task || isBusy(task))
        return false;
    // Held across the run dialog, whose event loop may relist the tasks.
    const std::shared_ptr<TMVTask> held = Hold(task);
    // Another program of this home runs it: its file is that program's until the run ends.
    if (mv::taskRunning(task->FileName)) {
        UI().MessageDlg(std::string(mv::texts::TaskAlreadyRunning) + ": " + task->Name,
                        TMsgDlgType::mtInformation,
                        TMsgDlgButtons::OK);
        return false;
    }
    bool loadedHere = false;
    if (task->UrlList.Empty() && mv::fileExists(task->DwnFile())) {
        LoadUrlList(task); // only to see whether an earlier run left a list
        loadedHere = true;
    }
    if (!task->UrlList.Empty()) {
        TdlgRunTaskModel dialog;
        dialog.FormShow(*task);
        const TRunDialogAnswer answer = OnAskRunMode ? OnAskRunMode(*task, dialog) : TRunDialogAnswer();
        if (!answer) {
            if (loadedHere && task != App().ActiveTask)
                task->UrlList.Clear();
            return false;
        }
        task->RunMode = *answer;
    }
    task->Status = TaskStatus::Scheduled;
    task->Schedule = "Now";
    (void)task->Save();
    return true;
}

void TMVTaskList::StopTask(TMVTask *task)
{
    if (!task)
        return;
    const std::shared_ptr<TMVTask> held = Hold(task); // a stop lets events run while it waits
    if (m_runControl && m_runControl->RunningTask() == task) {
        m_runControl->StopRun(task);
    } else if (task->Status == TaskStatus::Downloading) {
        // Not running in this program (left so by another one): what a stop leaves behind.
        task->Status = TaskStatus::DownloadStopped;
        (void)task->Save();
    }
}

std::vector<std::shared_ptr<TMVTask>> TMVTaskList::holdSelected() const
{
    std::vector<std::shared_ptr<TMVTask>> held;
    for (TMVTask *task : SelectedTasks())
        held.push_back(Hold(task));
    return held;
}

// Each run asks its question and each stop waits: the selection is held, not pointed at.
void TMVTaskList::pmiRunClick()
{
    for (const auto &task : holdSelected())
        RunTask(task.get());
}

void TMVTaskList::pmiStopClick()
{
    for (const auto &task : holdSelected())
        if (task && task->Status == TaskStatus::Downloading)
            StopTask(task.get());
}

void TMVTaskList::pmiUnscheduleClick()
{
    for (const auto &task : holdSelected())
        Unschedule(task.get());
}

bool TMVTaskList::Schedule(TMVTask *task, const std::string &scheduleText, TDateTime nextRun)
{
    if (!task || isBusy(task))
        return false;
    task->Status = TaskStatus::Scheduled;
    task->Schedule = scheduleText;
    task->NextRun = nextRun;
    (void)task->Save();
    return true;
}

bool TMVTaskList::Schedule(TMVTask *task, const TdlgScheduleModel &dialog)
{
    return Schedule(task, dialog.ScheduleText, dialog.NextRun);
}

void TMVTaskList::Unschedule(TMVTask *task)
{
    // A running task keeps its status: "Unscheduled" would let a second task start beside it.
    if (!task || isBusy(task))
        return;
    task->Status = TaskStatus::Unscheduled;
    task->Schedule.clear();
    task->NextRun = TDateTime();
    (void)task->Save();
}

bool TMVTaskList::deleteTaskFiles(TMVTask *task)
{
    // The URL list, the links its runs wrote back beside it, and the task file.
    for (const std::string &file : {task->DwnFile(), task->DwnFile() + ".links", task->FileName}) {
        if (!mv::fileExists(file))
            continue;
        const mv::Status trashed = mv::moveFileToTrash(file);
        if (trashed)
            continue;
        // No trash can take it (none on its volume, say): it goes for good, but only when the
        // person says so.
        if (UI().MessageDlg("The file " + file + " cannot be moved to the trash: " + trashed.error()
                                + ".\nDelete it for good?",
                            TMsgDlgType::mtConfirmation,
                            TMsgDlgButtons::YesNo)
                != TModalResult::mrYes
            || !mv::deleteFile(file))
            return false;
    }
    task->RemovePageOriginals(); // what a killed run kept for its resume
    return true;
}

int TMVTaskList::pmiDeleteClick()
{
    // Held across the question, whose event loop may relist the tasks.
    const std::vector<std::shared_ptr<TMVTask>> held = holdSelected();
    if (held.empty())
        return 0;
    if (UI().MessageDlg(mv::texts::ConfirmDeleteTasks, TMsgDlgType::mtConfirmation, TMsgDlgButtons::YesNo)
        == TModalResult::mrNo)
        return 0;
    int deleted = 0;
    for (const std::shared_ptr<TMVTask> &handle : held) {
        TMVTask *task = handle.get();
        // A running task's files are in use; it is stopped first, by the person.
        if (isBusy(task) || !deleteTaskFiles(task))
            continue;
        if (task == App().ActiveTask) {
            if (m_runControl) {
                m_runControl->MakeActiveTask(nullptr);
            } else {
                task->ClearUrlList();
                App().ActiveTask = nullptr;
            }
        }
        const int at = App().IndexOfActiveTask(task->FileName);
        if (at >= 0) {
            App().ActiveTasks.erase(App().ActiveTasks.begin() + at);
            App().SaveActiveTasks();
        }
        removeRow(RowOf(task));
        ++deleted;
    }
    releaseUnused();
    emit commandsChanged();
    return deleted;
}

bool TMVTaskList::Rename(TMVTask *task, const std::string &newName)
{
    // A failure shows a message box, whose event loop may relist the tasks and release this
    // object: it is held for the call.
    const std::shared_ptr<TMVTask> held = Hold(task);
    if (!held)
        return false;
    const bool renamed = held->Rename(newName);
    // On failure the row shows its old caption again; a task no longer listed gets no row.
    if (RowOf(held.get()) >= 0)
        ShowTaskRow(held.get());
    return renamed;
}

void TMVTaskList::CopyStartURL() const
{
    if (const TMVTask *task = SelectedTask())
        UI().SetClipboardText(task->URL);
}

void TMVTaskList::CopyStartURLLocal() const
{
    if (const TMVTask *task = SelectedTask())
        UI().SetClipboardText(StartURLLocal(*task));
}

mv::Result<std::string> TMVTaskList::ErrorReport() const
{
    TMVTask *task = SelectedTask();
    if (!task)
        return std::string();
    mv::Result<std::string> report = ::ErrorReport(task);
    if (!report)
        UI().MessageDlg(report.error(), TMsgDlgType::mtError, TMsgDlgButtons::OK);
    else
        UI().OpenDocument(report.value());
    return report;
}

void TMVTaskList::ExploreTask(TMVTask *task)
{
    if (m_runControl && task)
        m_runControl->MakeActiveTask(task);
}

void TMVTaskList::StateImageClick(int row)
{
    TMVTask *task = TaskAt(row);
    if (!task)
        return;
    switch (StateImageOf(*task)) {
    case 0:
        RunTask(task);
        break;
    case 1:
        StopTask(task);
        break;
    default:
        break;
    }
}

TTaskCommands TMVTaskList::UpdateCommands(bool runAnimating) const
{
    TTaskCommands c;
    const TMVTask *task = SelectedTask();
    if (!task)
        return c;
    c.Explore = c.Browse = c.CopyStartURL = true;
    c.CopyStartURLLocal = task->IntranetMode;
    switch (task->Status) {
    case TaskStatus::Unscheduled:
    case TaskStatus::DownloadStopped:
    case TaskStatus::Incomplete:
    case TaskStatus::Zipped:
    case TaskStatus::TaskComplete:
        c.Run = c.Schedule = c.Delete = c.Edit = true;
        break;
    case TaskStatus::Scheduled:
        c.Unschedule = true;
        break;
    case TaskStatus::Downloading:
        c.Stop = true;
        break;
    default:
        break;
    }
    if (runAnimating)
        c.Explore = false;
    return c;
}
