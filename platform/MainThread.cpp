// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MainThread.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QtDebug>

namespace mv
{

namespace
{

std::atomic<bool> g_shuttingDown{false};

QDeadlineTimer deadlineAfter(std::chrono::milliseconds limit)
{
    // A limit too large for the clock means "no limit".
    constexpr auto longest = std::chrono::milliseconds(std::chrono::hours(24 * 365));
    if (limit.count() < 0 || limit >= longest)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qint64(limit.count()), Qt::PreciseTimer);
}

} // namespace

bool IsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool Synchronize(const std::function<void()> &fn)
{
    if (g_shuttingDown.load())
        return false;
    if (IsMainThread()) {
        fn();
        return true;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        return false; // no main thread to hand the call to
    std::exception_ptr failure;
    bool ran = false;
    const bool posted = QMetaObject::invokeMethod(
        app,
        [&]() {
            ran = true;
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // A call still queued when the application object goes away is dropped and releases us.
    if (!posted || !ran)
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void Queue(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr || !fn)
        return;
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)]() {
            // The event loop cannot carry an exception: report it and go on.
            try {
                fn();
            } catch (const std::exception &e) {
                qWarning("Movrel: queued call failed: %s", e.what());
            } catch (...) {
                qWarning("Movrel: queued call failed");
            }
        },
        Qt::QueuedConnection);
}

bool WaitWhile(const std::function<bool()> &busy, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline = deadlineAfter(limit);
    const bool hasDispatcher = QAbstractEventDispatcher::instance() != nullptr;
    // A short timer makes the blocking wait for events return at least every few
    // milliseconds, so a condition that changes without an event is seen soon.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (busy()) {
        if (deadline.hasExpired())
            return false;
        const qint64 left = deadline.isForever() ? 5 : std::clamp<qint64>(deadline.remainingTime(), 1, 5);
        if (hasDispatcher) {
            wake.start(int(left));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            QThread::msleep(1);
        }
    }
    return true;
}

void BeginShutdown()
{
    g_shuttingDown.store(true);
}

void EndShutdown()
{
    g_shuttingDown.store(false);
}

void ProcessMessages()
{
    QCoreApplication::processEvents();
}

} // namespace mv
