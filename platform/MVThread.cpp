// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MVThread.h"

#include <QAbstractEventDispatcher>

#include "platform/MainThread.h"

namespace mv
{

WorkerThread::WorkerThread(const char *name)
{
    setObjectName(QString::fromUtf8(name));
}

WorkerThread::~WorkerThread()
{
    if (isRunning())
        TerminateAndWait();
    else
        wait();
}

void WorkerThread::StartSuspended()
{
    if (isRunning())
        return;
    m_suspended.store(true);
    start();
}

void WorkerThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_resumeRequested = true;
        ++m_resumeCount;
        m_suspended.store(false);
    }
    m_cv.notify_all();
}

void WorkerThread::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_terminated.store(true);
    }
    m_cv.notify_all();
}

void WorkerThread::TerminateAndWait()
{
    Terminate();
    if (QThread::currentThread() == this)
        return; // a thread cannot join itself; Execute() sees Terminated() and ends
    // The thread's end wakes the main thread's wait at once: between events it looks only every
    // few milliseconds, and a run ends twenty threads one after the other. The flag outlives
    // the wait below, which the thread's report of its end may still be writing to.
    std::atomic<bool> ended{false};
    if (IsMainThread()) {
        QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
        const QMetaObject::Connection watch = QObject::connect(
            this,
            &QThread::finished,
            [&ended, dispatcher] {
                ended.store(true);
                if (dispatcher)
                    dispatcher->wakeUp();
            });
        WaitWhile([this, &ended] { return !ended.load() && isRunning(); }, std::chrono::milliseconds::max());
        QObject::disconnect(watch);
    }
    wait(); // the thread is past its last hand-off: nothing is left for the main thread to do
}

void WorkerThread::SuspendSelf()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_resumeRequested && !m_terminated.load()) {
        m_suspended.store(true);
        m_cv.wait(lock, [this] { return m_resumeRequested || m_terminated.load(); });
    }
    m_resumeRequested = false;
    m_suspended.store(false);
}

bool WorkerThread::Sleep(std::chrono::milliseconds ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const unsigned long long resumes = m_resumeCount;
    const bool woken =
        m_cv.wait_for(lock, ms, [this, resumes] { return m_terminated.load() || m_resumeCount != resumes; });
    return !woken;
}

void WorkerThread::run()
{
    SuspendSelf();
    if (!m_terminated.load())
        Execute();
}

} // namespace mv
