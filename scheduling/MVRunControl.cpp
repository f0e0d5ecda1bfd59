// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVRunControl.h"

#include <algorithm>
#include <chrono>

#include "archive/MVZipRun.h"
#include "archive/MVZipRunPages.h"
#include "core/MVClasses.h"
#include "core/MVRunFolders.h"
#include "core/MVTexts.h"
#include "core/MVStatus.h"
#include "core/MVWriteFailure.h"
#include "engine/MVDownloader.h"
#include "engine/MVRunLimits.h"
#include "engine/MVThreadDownload.h"
#include "engine/MVThreadParse.h"
#include "platform/MVFiles.h"
#include "platform/MainThread.h"
#include "platform/MVUserInterface.h"
#include "scheduling/MVDeadLinks.h"
#include "scheduling/MVSchedule.h"

using namespace std::chrono_literals;

namespace {

bool startsAfresh(RunMode mode)
{
    return mode == RunMode::Rerun || mode == RunMode::Map;
}

// Smart Update: every item that a run fetched is marked for update, so that the next fetch asks
// the server with "If-Modified-Since" and unchanged files answer 304 and stay as they are.
void markFetchedForUpdate(TMVTask *task)
{
    TUrlList &list = task->UrlList;
    for (size_t k = 0; k < list.ItemCount(); ++k) {
        TMVQItem *item = list.ItemAt(k);
        if (!item)
            continue;
        const QItemState s = item->State();
        if (s != QItemState::Saved && s != QItemState::Updated && s != QItemState::Parsed)
            continue;
        LoadFields(item);
        item->SetMark(mv::mark::Update);
        SetState(item, QItemState::None);
        UpdateItem(item, true);
    }
}

// Why a run that reached its end brought nothing, or empty when it brought something: its start
// page failed, or (in Movrel mode) no archive was written.
std::string failureOf(TMVTask *task)
{
    TMVQItem *start = task->UrlList.ItemCount() > 0 ? task->UrlList.ItemAt(0) : nullptr;
    if (start && start->State() == QItemState::Error) {
        LoadFields(start);
        const std::string result = start->DownloadResult();
        return "The start page could not be downloaded" + (result.empty() ? std::string() : ": " + result);
    }
    if (!task->IntranetMode && !mv::fileExists(task->Destination))
        return "No file was downloaded, so no archive was written";
    return {};
}

} // namespace

TMVRunControl::TMVRunControl()
    : m_downloader(std::make_unique<TMVDownloader>())
    , m_status(std::make_unique<TMVStatusModel>())
    , m_download(std::make_unique<TThreadDownload>())
    , m_parse(std::make_unique<TThreadParse>())
{
    // The engine's threads wake one another: a finished fetch frees a slot, a saved page waits
    // for the parser, new links wait for the dispatcher.
    m_downloader->OnFetchEnded = [this] { m_download->FetchEnded(); };
    m_downloader->OnSlotFinished = [this](TMVSocket *slot) { m_download->SlotFinished(slot); };
    // In fast mode several parsers work side by side (pages are parsed one at a time each, and
    // every page's links are added in one piece, so the list is one a single parser could make).
    const int helpers = std::clamp(QThread::idealThreadCount() / 2, 1, 4) - 1;
    for (int i = 0; i < helpers; ++i)
        m_helpers.push_back(std::make_unique<TThreadParse>());
    // A saved page wakes one idle parser; a busy one looks for the next page on its own.
    m_download->OnPageSaved = [this] {
        bool woken = false;
        eachParser([&woken](TThreadParse &p) { woken = woken || p.WakeIfIdle(); });
    };
    // In fast mode the end of the run is looked at as soon as the download is complete, not at
    // the zip timer's next tick; a call that comes after the run ended finds the timer stopped.
    m_download->OnDownloadComplete = [this] {
        if (App().FastMode)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_tmrZip.isActive())
                        tmrZipTimer();
                },
                Qt::QueuedConnection);
    };
    eachParser([this](TThreadParse &p) {
        p.OnListChanged = [this] {
            if (App().FastMode)
                m_download->ItemsAdded();
            else
                m_download->FetchEnded();
        };
    });
    m_downloader->tbPriorityPosition = App().Priority;
    // The stored number of connections (a front end may have set its own for this process).
    m_downloader->tbSocketsPosition = std::clamp(int(App().Connections), 1, 16);
    m_downloader->SetSlotCount(m_downloader->tbSocketsPosition);
    m_download->StartSuspended();
    eachParser([](TThreadParse &p) { p.StartSuspended(); });
    connect(&m_tmrZip, &QTimer::timeout, this, &TMVRunControl::tmrZipTimer);
}

TMVRunControl::~TMVRunControl()
{
    if (TMVTask *task = RunningTask())
        StopRun(task);
    // The task shown by the status model outlives it: its progress reports must not reach it.
    if (TMVTask *shown = m_status->Task(); shown && shown == App().ActiveTask)
        shown->OnProgress = nullptr;
    m_download->TerminateAndWait();
    eachParser([](TThreadParse &p) { p.TerminateAndWait(); });
}

bool TMVRunControl::EngineAtRest()
{
    bool rest = !m_downloader->RunActive && m_download->Suspended();
    eachParser([&rest](TThreadParse &p) { rest = rest && p.Suspended(); });
    return rest;
}

bool TMVRunControl::anyParsing()
{
    bool parsing = false;
    eachParser([&parsing](TThreadParse &p) { parsing = parsing || p.Parsing(); });
    return parsing;
}

TMVTask *TMVRunControl::RunningTask() const
{
    return m_tmrZip.isActive() ? m_download->Task : nullptr;
}

bool TMVRunControl::StartRun(TMVTask *task)
{
    // One run of a task at a time, in this program or any other of this home; a Movrel-mode
    // run keeps its files in a folder of its own.
    auto lock = m_taskLock && m_taskLock->path() == mv::taskLockFile(task->FileName)
                    ? mv::Result<std::unique_ptr<mv::FileLock>>(std::move(m_taskLock))
                    : mv::lockTaskRun(task->FileName);
    if (!lock) {
        UI().MessageDlg(std::string(mv::texts::TaskAlreadyRunning) + ": " + task->Name + " (" + lock.error() + ")",
                        TMsgDlgType::mtError,
                        TMsgDlgButtons::OK);
        return false;
    }
    std::unique_ptr<mv::FileLock> archiveLock;
    if (!task->IntranetMode) {
        auto locked = mv::lockArchiveRun(task->Destination);
        if (!locked) {
            UI().MessageDlg("The archive " + task->Destination + " is being written by another run (" + locked.error()
                                + ")",
                            TMsgDlgType::mtError,
                            TMsgDlgButtons::OK);
            return false;
        }
        archiveLock = std::move(locked).value();
        if (const mv::Status made = mv::makeRunFolder(*task); !made) {
            UI().MessageDlg("Cannot prepare the task's run folder: " + made.error(),
                            TMsgDlgType::mtError,
                            TMsgDlgButtons::OK);
            return false;
        }
    }
    m_taskLock = std::move(lock).value();
    m_archiveLock = std::move(archiveLock);
    m_writeFailure.clear();
    (void)mv::takeWriteFailure(task); // of an earlier run, or of a save outside any run
    TMVApp &app = App();
    bool afresh = false;
    if (app.ActiveTask == task && !startsAfresh(task->RunMode) && task->UrlList.ItemCount() > 0) {
        UI().ShowStatus("Resuming Task...");
        task->ResumeRunClock();
    } else {
        if (app.ActiveTask && app.ActiveTask != task)
            app.ActiveTask->ClearUrlList();
        m_status->ResetDisplay();
        m_status->ShowTask(task);
        app.ActiveTask = task;
        if (!startsAfresh(task->RunMode)) {
            UI().ShowStatus("Resuming Task...");
            OpenUrlList(task);
            task->ResumeRunClock();
        }
        // A task whose URL list was never written has nothing to resume: it starts afresh (it
        // would otherwise complete at once without fetching anything).
        if (startsAfresh(task->RunMode) || task->UrlList.ItemCount() == 0) {
            UI().ShowStatus("Starting Task...");
            task->ResetForNewRun();
            StartFresh(task);
            afresh = true;
        }
    }
    if (task->RunMode == RunMode::SmartRecovery) {
        ResetErrors(task);
        mv::keepTrapsRefused(task);
    }
    if (task->RunMode == RunMode::SmartUpdate)
        markFetchedForUpdate(task);
    // The counters are those of the list (a killed run never wrote its own), and the list
    // file is written within a few seconds of the start (the third dirty cycle), at once when
    // the run starts afresh (a kill must not leave the list of an earlier run) or there is none.
    RecountFromUrlList(task);
    if (afresh || !mv::fileExists(task->DwnFile()))
        (void)SaveUrlList(task);
    task->ChangesSinceSave = std::max(0, App().DwnSaveInterval - 2);
    // Movrel mode: the run packs its files into the task's archive.
    if (!task->IntranetMode && !mv::openTaskArchive(task)) {
        m_archiveLock.reset();
        m_taskLock.reset();
        return false;
    }
    task->Status = TaskStatus::Downloading;
    task->LastError.clear();
    (void)task->Save();
    m_linksMended = false;
    // Room for the URL list and the task file should the disk fill during the run.
    mv::TaskReserve::Keep(task);
    m_reserveChecked = std::chrono::steady_clock::now();
    emit runStarted(task);
    // Fast mode notices the end of a run at once; the screen's pace is one check a second.
    m_tmrZip.start(App().FastMode ? 10 : 1000);
    m_downloader->RunActive = true;
    m_download->Task = task;
    m_download->BeginRun();
    m_download->Downloader = m_downloader.get();
    m_download->StatusPanel = m_status.get();
    m_download->setPriority(QThread::LowPriority);
    m_download->Paused = false;
    m_download->Resume();
    TThreadParse::ReleaseClaims();
    const bool fast = App().FastMode;
    eachParser([task, fast, this](TThreadParse &p) {
        if (&p != m_parse.get() && !fast)
            return; // the screen's pace: one parser
        p.Task = task;
        p.Paused = false;
        p.Resume();
    });
    return true;
}

void TMVRunControl::EndRun(TMVTask *task)
{
    m_download->Paused = true;
    eachParser([](TThreadParse &p) { p.Paused = true; });
    m_download->FetchEnded();
    m_tmrZip.stop();
    if (!task->IntranetMode)
        mv::endTaskZip(task);
    mv::ProcessMessages();
    m_download->setPriority(QThread::NormalPriority);
    mv::ProcessMessages();
    m_downloader->StopAllSlots();
    m_downloader->RunActive = false;
    ReleaseInProgress(task);
    // The engine threads suspend themselves at their next check; pending hand-off calls of
    // theirs run meanwhile, so a page being parsed is finished or left for the next run.
    mv::WaitWhile(
        [this] {
            bool parsing = false;
            eachParser([&parsing](TThreadParse &p) { parsing = parsing || !p.Suspended(); });
            return parsing || !m_download->Suspended();
        },
        30s);
    TThreadParse::ReleaseClaims();
    // On a full disk the reserve makes room for the list (and the task file saved after).
    if (mv::writeFailurePending(task))
        mv::TaskReserve::Release(task);
    if (task->Dirty)
        (void)SaveUrlList(task);
    mv::TaskReserve::Release(task);
    RecountFromUrlList(task);
    // The panel shows the run's last counters at once (a fast run shows changes at the screen's pace).
    m_status->Refresh();
    // A completed download has no page left to parse: no original body is needed any more.
    if (task->Status == TaskStatus::DownloadComplete || task->Status == TaskStatus::Zipped
        || task->Status == TaskStatus::TaskComplete)
        task->RemovePageOriginals();
    // A task started "Now" loses that schedule; a repeating one gets its next start.
    Reschedule(task);
    m_archiveLock.reset();
    m_taskLock.reset();
}

void TMVRunControl::StopOnWriteFailure(TMVTask *task, bool endRun)
{
    UI().ShowStatus("Stopping Task...");
    mv::TaskReserve::Release(task);
    if (endRun)
        EndRun(task);
    m_writeFailure = mv::takeWriteFailure(task);
    task->Status = TaskStatus::DownloadStopped;
    (void)task->Save();
    (void)mv::takeWriteFailure(task); // the saves at the end tell nothing new
    UI().ShowStatus("Ready");
    if (!m_writeFailure.empty())
        UI().MessageDlg(m_writeFailure, TMsgDlgType::mtError, TMsgDlgButtons::OK);
    emit runEnded(task, false);
}

void TMVRunControl::StopRun(TMVTask *task)
{
    UI().ShowStatus("Stopping Task...");
    EndRun(task);
    task->Status = TaskStatus::DownloadStopped;
    (void)task->Save();
    UI().ShowStatus("Ready");
    emit runEnded(task, false);
}

void TMVRunControl::tmrZipTimer()
{
    TMVTask *task = m_download->Task;
    if (!task)
        return;
    if (mv::writeFailurePending(task)) {
        m_tmrZip.stop();
        StopOnWriteFailure(task, true);
        return;
    }
    // The reserve grows with the URL list.
    if (const auto now = std::chrono::steady_clock::now(); now - m_reserveChecked >= 5s) {
        m_reserveChecked = now;
        mv::TaskReserve::Keep(task);
    }
    if (task->IntranetMode) {
        if (task->Status == TaskStatus::DownloadComplete) {
            if (const std::string why = failureOf(task); !why.empty()) {
                FailRun(task, why);
                return;
            }
            (void)mv::fixDeadLinks(task);
            task->Status = TaskStatus::TaskComplete;
            (void)task->Save();
            CompleteRun(task);
            m_tmrZip.stop();
        }
        return;
    }
    // Movrel mode: saved files go into the task's archive, one a tick at the screen's pace; in
    // fast mode the run's packer takes them as they come. The run completes once every file is
    // in.
    if (mv::zipPageBusy())
        return;
    // A page the parser is finishing is queued by it in a moment.
    if (task->ZipList.empty() && mv::taskZipIdle() && task->Status == TaskStatus::DownloadComplete && !anyParsing()) {
        if (const std::string why = failureOf(task); !why.empty()) {
            FailRun(task, why);
            return;
        }
        // Links to what failed point to the site again before the run ends; the pages that
        // changed go into the archive once more, in place of their entries.
        if (!m_linksMended) {
            m_linksMended = true;
            const auto fromArchive = [task](const std::string &file) { return mv::readRunFile(task, file); };
            for (TMVQItem *page : mv::fixDeadLinks(task, fromArchive)) {
                LoadFields(page);
                task->ZipList.push_back(TZipEntry{page->LocalFile(), page, page->Title()});
                ReleaseFields(page);
            }
            if (!task->ZipList.empty())
                return;
        }
        task->Status = TaskStatus::Zipped;
        (void)task->Save();
        CompleteRun(task);
        m_tmrZip.stop();
        return;
    }
    if (task->ZipLast && task->Status != TaskStatus::DownloadComplete)
        return;
    // Packing sends nothing to a server: there is nothing to pace, and one file a tick would leave
    // the archive behind the download. What waits once the download is complete is told.
    if (task->Status == TaskStatus::DownloadComplete && !task->ZipList.empty())
        UI().ShowStatus("Zipping " + std::to_string(task->ZipList.size()) + " files...");
    if (mv::packQueuedAside(task))
        return;
    mv::zipNextQueued(task);
    if (task->ZipList.empty())
        mv::idleTaskZip();
}

void TMVRunControl::FailRun(TMVTask *task, const std::string &why)
{
    EndRun(task);
    task->Status = TaskStatus::Incomplete;
    task->LastError = why;
    (void)task->Save();
    UI().ShowStatus(why);
    emit runEnded(task, false);
}

void TMVRunControl::CompleteRun(TMVTask *task)
{
    EndRun(task);
    // The last writes of the run (the archive's directory, the URL list) failed: it is not
    // complete.
    if (mv::writeFailurePending(task))
        return StopOnWriteFailure(task, false);
    if (!task->IntranetMode) {
        mv::renameTaskArchive(task);
        // Every file is in the archive: the run folder has served (a stopped run keeps it for
        // the files still to be packed).
        if (auto lock = mv::lockTaskRun(task->FileName))
            (void)mv::removeServedRunFolder(*task);
    }
    (void)task->Save();
    const std::string text = CompletionText(*task);
    if (App().BeepOnCompletion)
        UI().Beep();
    UI().MessageDlg(text, TMsgDlgType::mtInformation, TMsgDlgButtons::OK);
    emit runEnded(task, true);
}

void TMVRunControl::MakeActiveTask(TMVTask *task)
{
    TMVApp &app = App();
    if (app.ActiveTask == task)
        return;
    if (app.ActiveTask) {
        app.ActiveTask->ClearUrlList();
        app.ActiveTask->ExploreView = nullptr;
    }
    m_status->ResetDisplay();
    m_status->ShowTask(task);
    app.ActiveTask = task;
    if (task) {
        task->ExploreView = ExploreView;
        OpenUrlList(task);
    }
}

std::string TMVRunControl::CompletionText(const TMVTask &task)
{
    return "Movrel Task Completed.\n\nTask Name: " + task.Name + "\nURL: " + task.URL
           + "\nDestination: " + task.Destination + "\n\n\nElapsed Time: " + ElapsedText(task.Elapsed.Value)
           + "\n\nPages:\n    " + std::to_string(task.PagesSaved - task.PageErrors) + " downloaded\n    "
           + std::to_string(task.PageErrors) + " not found\n\nResources:\n    "
           + std::to_string(task.ResourcesSaved - task.ResourceErrors) + " downloaded\n    "
           + std::to_string(task.ResourceErrors) + " not found";
}
