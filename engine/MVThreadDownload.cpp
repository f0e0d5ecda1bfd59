// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "engine/MVThreadDownload.h"

#include <algorithm>
#include <chrono>

#include "core/MVClasses.h"
#include "core/MVStatus.h"
#include "core/MVWriteFailure.h"
#include "engine/MVDownloader.h"
#include "engine/MVRequestExtras.h"
#include "engine/hmHTTP.h"
#include "platform/MainThread.h"

#include <QtDebug>

using namespace std::chrono_literals;

TThreadDownload::TThreadDownload()
    : mv::WorkerThread("Movrel dispatcher")
{
}

void TThreadDownload::FetchEnded()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
    }
    m_wake.notify_one();
}

bool TThreadDownload::pause(int ms)
{
    if (Paused)
        return false;
    Sleep(std::chrono::milliseconds(ms));
    return !Paused;
}

void TThreadDownload::Execute()
{
    while (!Terminated()) {
        if (Paused) {
            mv::Synchronize([this] {
                if (Task && Task->Dirty)
                    (void)SaveUrlList(Task);
            });
            SuspendSelf();
            continue;
        }
        if (App().FastMode)
            fastCycle();
        else
            pacedCycle();
    }
}

// One cycle of about a second, as the screen wants it: slot rows and statistics, a dispatch
// round, the URL list save.
void TThreadDownload::pacedCycle()
{
    mv::Synchronize([this] { UpdateSlots(); });
    if (!pause(200))
        return;
    bool completed = false;
    mv::Synchronize([this, &completed] { completed = dispatchLoop(); });
    if (completed) {
        SuspendSelf();
        return;
    }
    if (!pause(200) || !pause(200))
        return;
    mv::Synchronize([this] {
        if (Task && Task->Dirty)
            SaveUrlListSoon(Task);
    });
    if (pause(200))
        pause(200);
}

// Fast mode: no artificial waits. The dispatcher sleeps until a fetch ends (or briefly, for the
// parser to add links), then finishes the ended fetches and refills the idle slots at once; the
// statistics and the URL list save keep their once-a-second pace.
void TThreadDownload::fastCycle()
{
    using Clock = std::chrono::steady_clock;
    static thread_local Clock::time_point lastSecond = Clock::now();
    const bool second = Clock::now() - lastSecond >= 1s;
    if (second)
        lastSecond = Clock::now();
    bool completed = false;
    mv::Synchronize([this, second, &completed] {
        UpdateSlots();
        completed = dispatchLoop();
        if (!completed && second && Task && Task->Dirty)
            SaveUrlListSoon(Task);
    });
    if (completed) {
        SuspendSelf();
        return;
    }
    std::unique_lock lock(m_wakeMutex);
    m_wake.wait_for(lock, 20ms, [this] { return m_woken || Paused || Terminated(); });
    m_woken = false;
}

bool TThreadDownload::dispatchLoop()
{
    m_completed = false;
    while (!Paused && !DispatchOne()) {
    }
    return m_completed;
}

bool TThreadDownload::DispatchOne()
{
    FreeSlot = nullptr;
    for (auto &slot : Downloader->Slots)
        if (slot->HTTP->State() == ThmHTTPState::hsIdle) {
            FreeSlot = slot.get();
            break;
        }
    if (!FreeSlot)
        return true;
    if (int(Downloader->Slots.size()) > Downloader->tbSocketsPosition) {
        // The user lowered the number of connections: one surplus slot goes per cycle.
        Downloader->FreeSlot(FreeSlot);
        FreeSlot = nullptr;
        return true;
    }
    if (!Task)
        return true;
    // A write failure stops the run: nothing more is started meanwhile.
    if (mv::writeFailurePending(Task))
        return true;
    if (App().FastMode && Downloader->BusyCount() >= ActiveLimit())
        return true;
    NextItem = PickNext();
    if (NextItem) {
        FreeSlot->StartItem(NextItem);
        return false;
    }
    if (Downloader->BusyCount() > 0 || NextPageToParse(Task))
        return true;
    Task->Status = TaskStatus::DownloadComplete;
    mv::requestExtras::finishRun(Task);
    (void)SaveUrlList(Task);
    (void)Task->Save();
    m_completed = true;
    if (OnDownloadComplete)
        OnDownloadComplete();
    return true;
}

TMVQItem *TThreadDownload::PickNext()
{
    uint64_t &p = Task->PagesDispatched;
    uint64_t &r = Task->ResourcesDispatched;
    const double P = App().Priority;
    const bool pagesFirst = p + r == 0 || std::abs(P - 10.0) / 10.0 >= double(p) / double(p + r);
    TMVQItem *item = nullptr;
    if (pagesFirst) {
        if ((item = NextPageToDownload(Task)))
            ++p;
        else if ((item = NextResourceToDownload(Task)))
            ++r;
    } else {
        if ((item = NextResourceToDownload(Task)))
            ++r;
        else if ((item = NextPageToDownload(Task)))
            ++p;
    }
    return item;
}

void TThreadDownload::settleSlot(TMVSocket *slot, bool display)
{
    ThmHTTP &http = *slot->HTTP;
    const int64_t bytes = http.Bytes();
    if (display) {
        slot->BytesLabel = std::to_string(bytes);
        slot->ProgressBar = http.Percent();
        slot->StatusLabel = http.Status();
    }
    Task->TotalBytes += bytes - slot->LastBytes;
    slot->LastBytes = bytes;
    const ThmHTTPState state = http.State();
    if ((state == ThmHTTPState::hsComplete || state == ThmHTTPState::hsError) && http.Finished()) {
        if (const int64_t took = http.AnswerTime(); took > 0) {
            // An average over about the last sixteen answers.
            m_answerTime = m_answers == 0 ? took : m_answerTime + (took - m_answerTime) / 16;
            m_answers = std::min(m_answers + 1, 1000);
        }
        FinishSlot(slot);
        http.ReleaseThread();
    }
}

void TThreadDownload::BeginRun()
{
    m_answerTime = 0;
    m_answers = 0;
}

int TThreadDownload::ActiveLimit() const
{
    const int all = int(Downloader->Slots.size());
    // A few answers tell the server's pace; until then every slot may fetch.
    constexpr int enough = 8;
    if (!App().FastMode || m_answers < enough || m_answerTime >= QuickAnswer)
        return all;
    return std::min(all, QuickSlots);
}

bool TThreadDownload::mayStart(TMVSocket *slot) const
{
    return !Paused && slot->HTTP->State() == ThmHTTPState::hsIdle
           && int(Downloader->Slots.size()) <= Downloader->tbSocketsPosition && !mv::writeFailurePending(Task)
           && (!App().FastMode || Downloader->BusyCount() < ActiveLimit());
}

void TThreadDownload::SlotFinished(TMVSocket *slot)
{
    try {
        // Paused or stopping, the slot waits for the dispatcher as it always did: a stop
        // settles no slot, and a stopped fetch's cancel is no failure of its item.
        if (Task && Downloader && slot->QItem() && !Paused && !slot->HTTP->Stopping()) {
            settleSlot(slot, false); // its row is shown again at the next refresh
            // As a dispatch round would: not while paused, stopping or short of disk, and not
            // for a slot the person has taken away (the dispatcher frees it).
            if (mayStart(slot)) {
                if (TMVQItem *next = PickNext()) {
                    slot->StartItem(next);
                    return;
                }
                // Nothing waits yet: a parser's new items refill the slot, and the last fetch
                // to end wakes the dispatcher for the end of the run.
                if (Downloader->BusyCount() > 0)
                    return;
            }
        }
    } catch (const std::exception &e) {
        qWarning("Movrel: a slot could not be refilled: %s", e.what()); // the dispatcher tries again
    }
    FetchEnded();
}

void TThreadDownload::ItemsAdded()
{
    try {
        if (Task && Downloader && !Paused) {
            for (auto &slotPtr : Downloader->Slots) {
                TMVSocket *slot = slotPtr.get();
                if (!mayStart(slot))
                    continue;
                TMVQItem *next = PickNext();
                if (!next)
                    break;
                slot->StartItem(next);
            }
            if (Downloader->BusyCount() > 0)
                return;
        }
    } catch (const std::exception &e) {
        qWarning("Movrel: idle slots could not be refilled: %s", e.what()); // the dispatcher tries again
    }
    FetchEnded();
}

void TThreadDownload::UpdateSlots()
{
    if (!Task || !Downloader)
        return;
    // In fast mode a cycle runs for every fetch that ends and every page parsed, thousands a
    // second: the slots are settled each time, their rows, the status panel and the chart are
    // refreshed ten times a second.
    const auto now = std::chrono::steady_clock::now();
    const bool display = !App().FastMode || now - m_shownAt >= 100ms;
    if (display)
        m_shownAt = now;
    for (auto &slotPtr : Downloader->Slots) {
        TMVSocket *slot = slotPtr.get();
        if (!slot->QItem())
            continue;
        settleSlot(slot, display);
        if (display && StatusPanel)
            StatusPanel->Refresh();
    }
    Task->Elapsed = TDateTime::Now() - Task->RunStart;
    if (!display)
        return;
    emit Downloader->slotsUpdated();
    const int64_t t = Task->Elapsed.DurationSeconds(); // days included: a run may pass a day
    if (t > 0 && StatusPanel)
        StatusPanel->AddChartPoint(Downloader->tbSocketsPosition, t, 1, double(Task->TotalBytes) / 1024.0);
}

void TThreadDownload::FinishSlot(TMVSocket *slot)
{
    TMVQItem *item = slot->QItem();
    ThmHTTP &http = *slot->HTTP;
    LoadFields(item);
    if (http.WriteFailed()) {
        // Its file could not be written: the item waits for the next run, uncounted.
        ReleaseFields(item);
        return;
    }
    const bool failed = http.State() == ThmHTTPState::hsError;
    if (failed) {
        SetState(item, QItemState::Error);
        UpdateItem(item, true);
    }
    // The start page tells what the site's server is and whether it dates its files, which
    // Smart Update relies on.
    if (item->Index == 0 && !http.ServerHeader().empty()) {
        Task->Server = http.ServerHeader();
        Task->CanUpdate = http.HadLastModified();
    }
    // Every finished item counts as saved, and an Error item also as an error.
    const bool error = item->State() == QItemState::Error;
    const bool page = item->IsPage();
    ++(page ? Task->PagesSaved : Task->ResourcesSaved);
    if (error)
        ++(page ? Task->PageErrors : Task->ResourceErrors);
    else if ((page || mv::isParsedStyleSheet(item)) && item->State() == QItemState::Saved && OnPageSaved)
        OnPageSaved(); // style sheets of modern tasks are queued for the archive once parsed too
    else if (!page && !failed && !Task->IntranetMode && !mv::isParsedStyleSheet(item))
        Task->ZipList.push_back({item->LocalFile(), item, item->Title()}); // pages are queued once parsed
    if (Task->OnItemFinished) {
        if (item->URL().empty())
            LoadFields(item); // an Error item's fields went with its update above
        Task->OnItemFinished(*item);
    }
    ReleaseFields(item);
}
