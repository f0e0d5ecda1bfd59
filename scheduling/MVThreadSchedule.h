// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <chrono>
#include <functional>

#include "platform/MVDateTime.h"
#include "platform/MVThread.h"

class TMVTask;
class TMVTaskList;
class TMVRunControl;

// The scheduler thread: it hands the scheduler's check to the main thread, waits for it, and
// sleeps a second, over and over until it is terminated. The check itself never runs on this
// thread, so tasks and rows are only ever touched by the main thread.
class TThreadSchedule : public mv::WorkerThread
{
public:
    explicit TThreadSchedule(std::function<void()> check,
                             std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    ~TThreadSchedule() override; // terminates and waits (the main thread keeps serving checks)

    void Start(); // starts the thread running

protected:
    void Execute() override;

private:
    std::function<void()> m_check;
    std::chrono::milliseconds m_interval;
};

namespace mv
{
// True while the engine is in a run or still ending one (its threads not yet at rest), so that no
// task starts while the previous run is being finished.
bool engineBusy(TMVRunControl &runControl);
} // namespace mv

// The scheduler's check (main thread): when no task is busy, the first listed task that is due
// is started through run control. A task that cannot be started (the reason was shown) is
// rescheduled as after a run, and unscheduled when it would be due again at once, so it is not
// tried again every second. Returns the task started, or nullptr.
TMVTask *ScheduleTick(TMVTaskList &list, TMVRunControl &runControl, TDateTime now);
TMVTask *ScheduleTick(TMVTaskList &list, TMVRunControl &runControl);
