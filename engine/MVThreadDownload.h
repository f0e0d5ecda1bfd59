// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/MVThread.h"

class TMVTask;
class TMVQItem;
class TMVSocket;
class TMVDownloader;
class TMVStatusModel;

// The download dispatcher: about once a second it refreshes the slots and the statistics,
// finishes the slots whose fetch has ended, hands waiting items to idle slots, and detects the
// end of the run. In fast mode it wakes as soon as a fetch ends and refills the slot at once.
class TThreadDownload : public mv::WorkerThread
{
public:
    TThreadDownload();

    TMVTask *Task = nullptr;
    TMVQItem *NextItem = nullptr;
    TMVSocket *FreeSlot = nullptr;
    TMVDownloader *Downloader = nullptr;
    TMVStatusModel *StatusPanel = nullptr;
    std::atomic<bool> Paused{true};

    // Called (main thread) when a page was saved and waits to be parsed.
    std::function<void()> OnPageSaved;

    // A fetch ended (any thread): wakes the dispatcher in fast mode.
    void FetchEnded();

    // The parts of a cycle (main thread), public for the run control and tests.
    void UpdateSlots();
    void FinishSlot(TMVSocket *slot);
    bool DispatchOne(); // true: stop dispatching this cycle
    TMVQItem *PickNext();

protected:
    void Execute() override;

private:
    void pacedCycle();
    void fastCycle();
    bool dispatchLoop(); // true when the run completed
    bool pause(int ms);   // sleeps unless paused; false when paused

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_completed = false;
};
