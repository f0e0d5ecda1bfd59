// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <chrono>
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
    // Called (main thread) once the download is complete and its list and task are saved.
    std::function<void()> OnDownloadComplete;

    // A fetch ended (any thread): wakes the dispatcher in fast mode.
    void FetchEnded();

    // Fast mode, main thread, in the last hand-off of a slot's worker: the slot is settled as a
    // cycle would settle it and, when an item waits and the run may go on, given that item at
    // once, so that the worker goes on without a round through the dispatcher; otherwise the
    // dispatcher is woken.
    void SlotFinished(TMVSocket *slot);
    // Fast mode, main thread, in a parser's hand-off that added items or finished a page: the
    // idle slots are given waiting items at once; the dispatcher is woken only when no fetch is
    // left running (the run may have reached its end) or the run cannot take items now.
    void ItemsAdded();

    // Main thread, as a run starts: what was learnt of the last run's server is forgotten.
    void BeginRun();
    // Fast mode: the slots that may fetch at once. Where answers take less than QuickAnswer
    // microseconds on average (a server on this machine or next to it), QuickSlots fetches
    // bring all the parsers and the main thread can take: more would only wait on one another
    // for them (and cost processor time for it). Slower answers (a server that thinks, a
    // network between, large files) get every slot.
    int64_t QuickAnswer = 500;
    static constexpr int QuickSlots = 8;
    int ActiveLimit() const;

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
    // The slot's bytes counted and, when its fetch has finished, the slot finished and idle.
    void settleSlot(TMVSocket *slot, bool display);
    // An idle slot that may take an item now (not paused, not short of disk, not surplus).
    bool mayStart(TMVSocket *slot) const;

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_completed = false;
    // Fast mode: how long answers take, averaged over the last fetches (main thread).
    int64_t m_answerTime = 0;
    int m_answers = 0; // fetches counted in it (up to a thousand)
    std::chrono::steady_clock::time_point m_shownAt; // the last refresh of the rows (fast mode)
};
