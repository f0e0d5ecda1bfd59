// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "platform/MainThread.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Where a worker waits in Synchronize for its call: a word the main thread sets when the call
// has run, and a futex on it for a worker that sleeps. The main thread wakes the worker only when
// it sleeps; a worker that sees `finished` may return, call again or even end while the wake-up
// is still being given, so a waiter outlives its worker. Each thread leases one for its life and
// gives it back to a pool when it ends; waiters are never freed. A wake-up meant for an earlier
// call finds the word unchanged and the worker sleeps on.
struct Waiter {
    static constexpr uint32_t Waiting = 0, Finished = 1, Sleeping = 2;
    std::atomic<uint32_t> state{Finished};
    bool ran = false;
    std::exception_ptr failure;

    // Worker: before the call is handed over.
    void arm()
    {
        ran = false;
        failure = nullptr;
        state.store(Waiting, std::memory_order_relaxed);
    }
    // Worker: until the main thread has run the call (or dropped it).
    void await()
    {
        uint32_t seen = Waiting;
        if (!state.compare_exchange_strong(seen, Sleeping, std::memory_order_acquire))
            return; // finished already
        while (state.load(std::memory_order_acquire) == Sleeping)
            ::syscall(SYS_futex, &state, FUTEX_WAIT_PRIVATE, Sleeping, nullptr, nullptr, 0);
    }
    // Main thread: the call has run (or is dropped); what it left is read by the worker after
    // it sees Finished.
    void finish(bool didRun)
    {
        ran = didRun;
        if (state.exchange(Finished, std::memory_order_release) == Sleeping)
            ::syscall(SYS_futex, &state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
};

class WaiterLease
{
public:
    WaiterLease()
    {
        std::lock_guard lock(poolMutex());
        std::vector<Waiter *> &free = pool();
        if (free.empty()) {
            m_waiter = new Waiter; // kept for the life of the process (see Waiter)
        } else {
            m_waiter = free.back();
            free.pop_back();
        }
    }
    ~WaiterLease()
    {
        std::lock_guard lock(poolMutex());
        pool().push_back(m_waiter);
    }
    WaiterLease(const WaiterLease &) = delete;
    WaiterLease &operator=(const WaiterLease &) = delete;
    Waiter &waiter() { return *m_waiter; }

private:
    static std::mutex &poolMutex()
    {
        static auto *mutex = new std::mutex;
        return *mutex;
    }
    static std::vector<Waiter *> &pool()
    {
        static auto *free = new std::vector<Waiter *>;
        return *free;
    }
    Waiter *m_waiter = nullptr;
};

struct Pending {
    std::function<void()> queued;                  // Queue: the call itself
    const std::function<void()> *blocking = nullptr; // Synchronize: the caller's, it waits
    Waiter *waiter = nullptr;
};

// The calls of the worker threads wait here, in the order they came, for the main thread.
// One posted event runs all the calls that wait when it is handled: a busy main thread is
// woken once per batch rather than once per call.
std::mutex g_hubMutex;
std::deque<Pending> g_pending;
bool g_drainPosted = false; // a drain event is on its way and will see new calls

void run(Pending &call)
{
    if (call.waiter) {
        try {
            (*call.blocking)();
        } catch (...) {
            call.waiter->failure = std::current_exception();
        }
        call.waiter->finish(true);
        return;
    }
    // The event loop cannot carry an exception: report it and go on.
    try {
        call.queued();
    } catch (const std::exception &e) {
        qWarning("Movrel: queued call failed: %s", e.what());
    } catch (...) {
        qWarning("Movrel: queued call failed");
    }
}

// Main thread: runs the calls that wait now; calls that come meanwhile get the next event, so
// that timers and input still have their turn on a loaded main thread. A call that opens a
// nested event loop (a message box) lets the calls behind it run in that loop.
void drain()
{
    size_t n = 0;
    {
        std::lock_guard lock(g_hubMutex);
        n = g_pending.size();
        g_drainPosted = false;
    }
    for (; n > 0; --n) {
        Pending call;
        {
            std::lock_guard lock(g_hubMutex);
            if (g_pending.empty())
                return;
            call = std::move(g_pending.front());
            g_pending.pop_front();
        }
        run(call);
    }
}

// The application object went away with a drain event unhandled: its calls are dropped, and
// the workers waiting for them are released.
void dropAll()
{
    std::deque<Pending> dropped;
    {
        std::lock_guard lock(g_hubMutex);
        dropped.swap(g_pending);
        g_drainPosted = false;
    }
    for (Pending &call : dropped)
        if (call.waiter)
            call.waiter->finish(false);
}

struct DrainToken {
    bool handled = false;
    ~DrainToken()
    {
        if (!handled)
            dropAll();
    }
};

bool enqueue(Pending call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        return false; // no main thread to hand the call to
    bool post = false;
    {
        std::lock_guard lock(g_hubMutex);
        g_pending.push_back(std::move(call));
        post = !g_drainPosted;
        g_drainPosted = true;
    }
    if (post) {
        auto token = std::make_shared<DrainToken>();
        QMetaObject::invokeMethod(
            app,
            [token]() {
                token->handled = true;
                drain();
            },
            Qt::QueuedConnection);
    }
    return true;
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
    thread_local WaiterLease lease;
    Waiter &waiter = lease.waiter();
    waiter.arm();
    if (!enqueue(Pending{{}, &fn, &waiter}))
        return false;
    waiter.await();
    // A call still queued when the application object goes away is dropped and releases us.
    if (!waiter.ran)
        return false;
    if (std::exception_ptr failure = std::exchange(waiter.failure, nullptr))
        std::rethrow_exception(failure);
    return true;
}

void Queue(std::function<void()> fn)
{
    if (!fn)
        return;
    (void)enqueue(Pending{std::move(fn), nullptr, nullptr});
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
