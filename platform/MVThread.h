// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QThread>

// A long-lived worker thread that is created suspended, suspends itself and is resumed by
// others, as the dispatcher, parse and scheduler threads are. Subclasses write Execute(), which
// loops until Terminated().
namespace mv {

class WorkerThread : public QThread
{
public:
    explicit WorkerThread(const char *name);
    // Terminates, resumes and joins. A subclass whose Execute() may still run calls
    // TerminateAndWait() in its own destructor, before its members go away.
    ~WorkerThread() override;

    // Starts the OS thread; it waits for the first Resume() before Execute() runs.
    void StartSuspended();
    void Resume();
    bool Suspended() const { return m_suspended.load(); }
    // Asks Execute() to end: wakes a suspended thread and any Sleep().
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }
    // Terminate() and wait for the thread; the main thread keeps processing events while it
    // waits, so hand-off calls of the worker still run.
    void TerminateAndWait();

protected:
    virtual void Execute() = 0;
    // Called by the thread itself: blocks until Resume() or Terminate(). A Resume() that came
    // while the thread was running is kept, so this returns at once and no wake-up is lost.
    void SuspendSelf();
    // Sleeps, waking early on Terminate() or Resume() (returns false when woken early).
    bool Sleep(std::chrono::milliseconds ms);

private:
    void run() final;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_suspended{true};
    std::atomic<bool> m_terminated{false};
    bool m_resumeRequested = false;       // a Resume() not yet taken by SuspendSelf(): never lost
    unsigned long long m_resumeCount = 0; // lets Sleep() notice a Resume()
};

} // namespace mv
