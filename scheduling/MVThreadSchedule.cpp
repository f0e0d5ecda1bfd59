// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVThreadSchedule.h"

#include <exception>

#include <QtGlobal>

#include "core/MVRunFolders.h"
#include "core/TMVTask.h"
#include "engine/MVDownloader.h"
#include "engine/MVThreadDownload.h"
#include "engine/MVThreadParse.h"
#include "platform/MVUserInterface.h"
#include "platform/MainThread.h"
#include "scheduling/MVRunControl.h"
#include "scheduling/MVSchedule.h"
#include "scheduling/MVScheduler.h"

TThreadSchedule::TThreadSchedule(std::function<void()> check, std::chrono::milliseconds interval)
    : mv::WorkerThread("Scheduler")
    , m_check(std::move(check))
    , m_interval(interval)
{
}

TThreadSchedule::~TThreadSchedule()
{
    TerminateAndWait();
}

void TThreadSchedule::Start()
{
    StartSuspended();
    Resume();
}

void TThreadSchedule::Execute()
{
    while (!Terminated()) {
        // The check waits behind the main thread's other work, so two checks are at least the
        // interval apart plus the time the main thread took to serve the call.
        try {
            if (!mv::Synchronize(m_check))
                break; // the program is shutting down
        } catch (const std::exception &e) {
            qWarning("scheduler check failed: %s", e.what());
        }
        if (!Terminated())
            Sleep(m_interval);
    }
}

namespace mv
{

bool engineBusy(TMVRunControl &runControl)
{
    // Ending a run lets pending messages through while its threads come to rest; a check served
    // then must not start the next task under the end of the previous one.
    return !runControl.EngineAtRest();
}

} // namespace mv

TMVTask *ScheduleTick(TMVTaskList &list, TMVRunControl &runControl, TDateTime now)
{
    static bool ticking = false; // a check served while a start processes messages does nothing
    if (ticking || list.AnyTaskBusy() || mv::engineBusy(runControl))
        return nullptr;
    TMVTask *task = list.FindDueTask(now);
    if (!task)
        return nullptr;
    // Another program of this home runs the task (a command-line run): its file is that
    // program's until the run ends, and the task is due again only if it is scheduled then.
    if (mv::taskRunning(task->FileName))
        return nullptr;
    ticking = true;
    bool started = false;
    try {
        started = runControl.StartRun(task);
    } catch (const std::exception &e) {
        // A damaged URL list: the start fails like any other, with the reason shown.
        UI().MessageDlg(e.what(), TMsgDlgType::mtError, TMsgDlgButtons::OK);
    }
    ticking = false;
    if (started)
        return task;
    Reschedule(task, now);
    if (mv::isDue(*task, now)) {
        task->Status = TaskStatus::Unscheduled;
        (void)task->Save();
    }
    return nullptr;
}

TMVTask *ScheduleTick(TMVTaskList &list, TMVRunControl &runControl)
{
    return ScheduleTick(list, runControl, TDateTime::Now());
}
