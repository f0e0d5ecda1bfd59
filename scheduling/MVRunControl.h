// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include "platform/MVLock.h"

class TMVTask;
class TMVExploreView;
class TMVDownloader;
class TThreadDownload;
class TThreadParse;
class TMVStatusModel;

// Run control: starts a task's run, resumes it, stops it, notices its completion, drives the
// zipping of the downloaded files, and reports the result. Main thread only; it owns the
// dispatcher and parse threads, the slot list and the status model of the program.
class TMVRunControl : public QObject
{
    Q_OBJECT

public:
    TMVRunControl();
    ~TMVRunControl() override; // stops a run in progress and ends the threads

    TMVDownloader &Downloader() { return *m_downloader; }
    TMVStatusModel &StatusPanel() { return *m_status; }
    TThreadDownload &DownloadThread() { return *m_download; }
    TThreadParse &ParseThread() { return *m_parse; }

    // False when the run cannot be made (the reason was shown).
    bool StartRun(TMVTask *task);
    // A front end that took the task's lock before it wrote the task file hands it over here;
    // the next StartRun of that task keeps it instead of taking it again.
    void HoldTaskLock(std::unique_ptr<mv::FileLock> lock) { m_taskLock = std::move(lock); }
    void StopRun(TMVTask *task);
    void EndRun(TMVTask *task);
    void CompleteRun(TMVTask *task);
    // A run that reached its end without a result: "Incomplete", with the reason shown and kept.
    void FailRun(TMVTask *task, const std::string &why);
    // The view that shows the current task's URL list (the Explore page), if any.
    TMVExploreView *ExploreView = nullptr;
    void MakeActiveTask(TMVTask *task);
    void tmrZipTimer();

    TMVTask *RunningTask() const; // the dispatcher's task while a run goes on, else nullptr
    // No run goes on and every engine thread has come to rest (the end of a run lets messages
    // through while its threads stop; a new run must not start under it).
    bool EngineAtRest();
    bool Running() const { return m_tmrZip.isActive(); }

    // The completion message of a finished run.
    static std::string CompletionText(const TMVTask &task);
    // Why the last run was stopped by a failure to write its files ("Disk full: ..."), or empty.
    const std::string &WriteFailure() const { return m_writeFailure; }

signals:
    void runStarted(TMVTask *task);
    // After CompleteRun (completed = true, the message shown) or StopRun (completed = false).
    void runEnded(TMVTask *task, bool completed);

private:
    std::unique_ptr<TMVDownloader> m_downloader;
    std::unique_ptr<TMVStatusModel> m_status;
    std::unique_ptr<TThreadDownload> m_download;
    std::unique_ptr<TThreadParse> m_parse;
    std::vector<std::unique_ptr<TThreadParse>> m_helpers; // more parsers for fast mode
    template <class F>
    void eachParser(F &&f)
    {
        f(*m_parse);
        for (auto &p : m_helpers)
            f(*p);
    }
    bool anyParsing();
    // A file of the run could not be written: the run stops as the Stop button stops it, with
    // the reason shown. endRun: the run has not been ended yet.
    void StopOnWriteFailure(TMVTask *task, bool endRun);
    QTimer m_tmrZip;
    std::unique_ptr<mv::FileLock> m_taskLock;    // held from the start of a run to its end
    std::unique_ptr<mv::FileLock> m_archiveLock; // Movrel mode: the archive the run packs into
    std::string m_writeFailure;
    std::chrono::steady_clock::time_point m_reserveChecked;
    bool m_linksMended = false; // this run's links to failed items were written back
};
