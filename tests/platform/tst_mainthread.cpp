// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <atomic>
#include <memory>
#include <semaphore>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <QThread>
#include <QtTest>

#include "platform/MVThread.h"
#include "platform/MVUserInterface.h"
#include "platform/MainThread.h"
#include "tests/fixtures/TestHome.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TMsgDlgButtons)
Q_DECLARE_METATYPE(TModalResult)

namespace
{

constexpr auto kLong = 30s; // generous bound for conditions that must come true

// A worker whose Execute() does what the test asks of it, one step at a time.
class ProbeThread : public mv::WorkerThread
{
public:
    explicit ProbeThread(const char *name = "Probe")
        : mv::WorkerThread(name)
    {
    }
    ~ProbeThread() override { TerminateAndWait(); }

    std::atomic<bool> started{false};
    std::atomic<int> cycles{0};
    std::atomic<bool> suspendNow{false};
    std::atomic<int> suspensions{0};
    std::atomic<bool> sleepLong{false};
    std::atomic<int> sleepsWokenEarly{0};
    std::atomic<bool> syncEachCycle{false};
    std::atomic<int> syncedOnMain{0};
    std::atomic<bool> executeEnded{false};

protected:
    void Execute() override
    {
        started = true;
        while (!Terminated()) {
            ++cycles;
            if (syncEachCycle)
                mv::Synchronize([this] { syncedOnMain += mv::IsMainThread() ? 1 : 0; });
            if (suspendNow.exchange(false)) {
                ++suspensions;
                SuspendSelf();
            }
            if (sleepLong && !Sleep(std::chrono::hours(1)))
                ++sleepsWokenEarly;
        }
        executeEnded = true;
    }
};

// The main thread runs the workers' hand-offs until every worker has ended.
bool waitForAll(const std::vector<std::unique_ptr<QThread>> &workers)
{
    return mv::WaitWhile(
        [&] {
            for (const auto &w : workers)
                if (!w->isFinished())
                    return true;
            return false;
        },
        kLong);
}

} // namespace

// Tests of the hand-off to the main thread, the suspendable worker thread and the console
// user interface.
class TestMainThread : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { mv::EndShutdown(); }

    void synchronizeOnMainRunsInline();
    void workerHandsOffWhileMainWaits();
    void manyWorkersAreSerialised();
    void exceptionReachesCaller();
    void shortLivedWorkersHandOff();
    void shutdownRefuses();
    void queueRunsLaterOnMain();
    void handOffsKeepTheirOrderAndRunInNestedLoops();
    void waitWhileGivesUpAtLimit();

    void workerStartsSuspended();
    void suspendAndResume();
    void resumeBeforeSuspendIsKept();
    void terminateWakesSleep();
    void resumeWakesSleep();
    void terminateAndWaitWhileWorkerHandsOff();
    void destroyNeverResumed();

    void consoleAnswers_data();
    void consoleAnswers();
    void consoleRecords();
    void uiSeam();
};

void TestMainThread::synchronizeOnMainRunsInline()
{
    bool ran = false;
    QVERIFY(mv::IsMainThread());
    QVERIFY(mv::Synchronize([&] { ran = true; }));
    QVERIFY(ran); // ran at once, not queued
}

void TestMainThread::workerHandsOffWhileMainWaits()
{
    // The main thread sits in WaitWhile; the worker's blocking hand-offs must still run there.
    int onMain = 0;
    int calls = 0;
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 100; ++i)
            mv::Synchronize([&] {
                ++calls;
                onMain += mv::IsMainThread() ? 1 : 0;
            });
        done = true;
    }));
    worker->start();
    QVERIFY(mv::WaitWhile([&] { return !done.load(); }, kLong));
    QVERIFY(worker->wait(30000));
    QCOMPARE(calls, 100);
    QCOMPARE(onMain, 100);
}

void TestMainThread::manyWorkersAreSerialised()
{
    // A plain int changed only inside hand-offs: any call not run on the main thread would race.
    int counter = 0;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back(QThread::create([&] {
            for (int i = 0; i < 250; ++i)
                mv::Synchronize([&] { ++counter; });
        }));
        workers.back()->start();
    }
    QVERIFY(waitForAll(workers));
    QCOMPARE(counter, 8 * 250);
}

void TestMainThread::exceptionReachesCaller()
{
    // On the main thread the exception simply passes through.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, mv::Synchronize([] { throw std::runtime_error("inline"); }));

    std::string caught;
    bool returned = true;
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            returned = mv::Synchronize([] { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error &e) {
            caught = e.what();
            returned = false;
        }
        done = true;
    }));
    worker->start();
    QVERIFY(mv::WaitWhile([&] { return !done.load(); }, kLong));
    worker->wait();
    QCOMPARE(caught, std::string("from main"));
    QVERIFY(!returned);
}

void TestMainThread::shortLivedWorkersHandOff()
{
    // Threads that end right after their hand-offs, wave after wave: a thread's place to wait
    // is still being notified as it ends and is taken by a later thread. A failure thrown for
    // one call reaches that call alone, not the thread's next call nor a later thread's.
    int counter = 0;
    std::atomic<int> thrown{0};
    std::atomic<int> wrong{0};
    for (int wave = 0; wave < 25; ++wave) {
        std::vector<std::unique_ptr<QThread>> workers;
        for (int w = 0; w < 8; ++w) {
            workers.emplace_back(QThread::create([&, w] {
                if (w % 3 == 0) {
                    try {
                        mv::Synchronize([] { throw std::runtime_error("one call"); });
                        ++wrong;
                    } catch (const std::runtime_error &) {
                        ++thrown;
                    }
                }
                for (int i = 0; i < 3; ++i) {
                    try {
                        if (!mv::Synchronize([&] { ++counter; }))
                            ++wrong;
                    } catch (...) {
                        ++wrong;
                    }
                }
            }));
            workers.back()->start();
        }
        QVERIFY(waitForAll(workers));
        for (auto &w : workers)
            w->wait();
    }
    QCOMPARE(counter, 25 * 8 * 3);
    QCOMPARE(thrown.load(), 25 * 3);
    QCOMPARE(wrong.load(), 0);
}

void TestMainThread::shutdownRefuses()
{
    mv::BeginShutdown();
    bool ran = false;
    QVERIFY(!mv::Synchronize([&] { ran = true; }));
    std::atomic<bool> workerResult{true};
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        workerResult = mv::Synchronize([&] { ran = true; });
        done = true;
    }));
    worker->start();
    QVERIFY(mv::WaitWhile([&] { return !done.load(); }, kLong));
    worker->wait();
    QVERIFY(!workerResult);
    QVERIFY(!ran);
    mv::EndShutdown();
    QVERIFY(mv::Synchronize([&] { ran = true; }));
    QVERIFY(ran);
}

void TestMainThread::queueRunsLaterOnMain()
{
    std::atomic<int> ranOnMain{0};
    std::atomic<bool> queued{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        mv::Queue([&] { ranOnMain += mv::IsMainThread() ? 1 : 0; });
        queued = true;
    }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(queued.load(), 30000);
    worker->wait();
    QTRY_COMPARE_WITH_TIMEOUT(ranOnMain.load(), 1, 30000);

    // From the main thread too it runs only when events are processed, not at once.
    bool ran = false;
    mv::Queue([&] { ran = true; });
    QVERIFY(!ran);
    QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
    // An exception of a queued call does not escape into the event loop.
    bool after = false;
    QTest::ignoreMessage(QtWarningMsg, "Movrel: queued call failed: ignored");
    mv::Queue([] { throw std::runtime_error("ignored"); });
    mv::Queue([&] { after = true; });
    QTRY_VERIFY_WITH_TIMEOUT(after, 30000);
}

void TestMainThread::handOffsKeepTheirOrderAndRunInNestedLoops()
{
    // The calls of one worker, queued and blocking, run in the order they were made, however
    // the main thread takes them in batches.
    std::vector<int> order; // main thread only
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 300; i += 3) {
            mv::Queue([&order, i] { order.push_back(i); });
            mv::Queue([&order, i] { order.push_back(i + 1); });
            mv::Synchronize([&order, i] { order.push_back(i + 2); });
        }
    }));
    worker->start();
    QVERIFY(mv::WaitWhile([&] { return !worker->isFinished(); }, kLong));
    QVERIFY(worker->wait(30000));
    QCOMPARE(int(order.size()), 300);
    for (int i = 0; i < 300; ++i)
        QCOMPARE(order[size_t(i)], i);

    // A call that runs a nested event loop (a message box) still lets the calls behind it, and
    // those that come meanwhile, run in that loop.
    std::atomic<bool> secondRan{false};
    std::atomic<bool> laterRan{false};
    std::atomic<bool> firstRunning{false};
    std::unique_ptr<QThread> late;
    std::unique_ptr<QThread> first(QThread::create([&] {
        mv::Synchronize([&] {
            firstRunning = true;
            late.reset(QThread::create([&] { laterRan = mv::Synchronize([] {}); }));
            late->start();
            QVERIFY(mv::WaitWhile([&] { return !secondRan.load() || !laterRan.load(); }, kLong));
        });
    }));
    std::unique_ptr<QThread> second(QThread::create([&] {
        // Queued behind the first call once that one runs.
        while (!firstRunning.load())
            QThread::msleep(1);
        secondRan = mv::Synchronize([] {});
    }));
    first->start();
    second->start();
    QVERIFY(mv::WaitWhile([&] { return !first->isFinished() || !second->isFinished(); }, kLong));
    QVERIFY(first->wait(30000) && second->wait(30000) && late->wait(30000));
    QVERIFY(secondRan.load() && laterRan.load());
}

void TestMainThread::waitWhileGivesUpAtLimit()
{
    QVERIFY(!mv::WaitWhile([] { return true; }, 20ms));
    QVERIFY(mv::WaitWhile([] { return false; }, 0ms));
    // Events keep being processed while waiting, so a queued call can end the wait.
    bool flag = true;
    mv::Queue([&] { flag = false; });
    QVERIFY(mv::WaitWhile([&] { return flag; }, kLong));
}

void TestMainThread::workerStartsSuspended()
{
    ProbeThread t("Dispatcher");
    QCOMPARE(t.objectName(), QStringLiteral("Dispatcher"));
    t.StartSuspended();
    QVERIFY(t.isRunning());
    QVERIFY(t.Suspended());
    // Execute() must not begin before the first Resume().
    QVERIFY(!mv::WaitWhile([&] { return !t.started.load(); }, 50ms));
    t.Resume();
    QTRY_VERIFY_WITH_TIMEOUT(t.started.load(), 30000);
    QVERIFY(!t.Suspended());
    t.TerminateAndWait();
    QVERIFY(t.isFinished());
    QVERIFY(t.executeEnded.load());
}

void TestMainThread::suspendAndResume()
{
    ProbeThread t;
    t.StartSuspended();
    t.Resume();
    for (int round = 1; round <= 3; ++round) {
        t.suspendNow = true;
        QTRY_COMPARE_WITH_TIMEOUT(t.suspensions.load(), round, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(t.Suspended(), 30000);
        const int cycles = t.cycles.load();
        // Suspended means no further cycles until resumed.
        QVERIFY(!mv::WaitWhile([&] { return t.cycles.load() == cycles; }, 20ms));
        t.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(t.cycles.load() > cycles, 30000);
    }
    // Terminate wakes a suspended thread.
    t.suspendNow = true;
    QTRY_VERIFY_WITH_TIMEOUT(t.Suspended(), 30000);
    t.TerminateAndWait();
    QVERIFY(t.isFinished());
}

void TestMainThread::resumeBeforeSuspendIsKept()
{
    // A Resume() that lands while the thread is still running must not be lost: the thread's
    // next SuspendSelf() returns at once.
    struct Racer : mv::WorkerThread {
        Racer()
            : mv::WorkerThread("Racer")
        {
        }
        ~Racer() override { TerminateAndWait(); }
        std::binary_semaphore resumed{0};
        std::atomic<bool> running{false};
        std::atomic<bool> passed{false};
        void Execute() override
        {
            running = true;
            resumed.acquire(); // the main thread has called Resume() again by now
            SuspendSelf();
            passed = true;
        }
    } t;
    t.StartSuspended();
    t.Resume();
    QTRY_VERIFY_WITH_TIMEOUT(t.running.load(), 30000);
    t.Resume();
    t.resumed.release();
    QTRY_VERIFY_WITH_TIMEOUT(t.passed.load(), 30000);
    QVERIFY(!t.Terminated());
}

void TestMainThread::terminateWakesSleep()
{
    ProbeThread t;
    t.sleepLong = true;
    t.StartSuspended();
    t.Resume();
    QTRY_VERIFY_WITH_TIMEOUT(t.cycles.load() >= 1, 30000);
    t.TerminateAndWait(); // would take an hour if Sleep() were not woken
    QVERIFY(t.isFinished());
    QCOMPARE(t.sleepsWokenEarly.load(), 1);
}

void TestMainThread::resumeWakesSleep()
{
    ProbeThread t;
    t.sleepLong = true;
    t.StartSuspended();
    t.Resume();
    QTRY_VERIFY_WITH_TIMEOUT(t.cycles.load() >= 1, 30000);
    t.Resume();
    QTRY_COMPARE_WITH_TIMEOUT(t.sleepsWokenEarly.load(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(t.cycles.load() >= 2, 30000);
    t.sleepLong = false;
    t.Resume();
    t.TerminateAndWait();
}

void TestMainThread::terminateAndWaitWhileWorkerHandsOff()
{
    // The worker blocks in hand-offs to the main thread; joining it must keep them running.
    ProbeThread t;
    t.syncEachCycle = true;
    t.StartSuspended();
    t.Resume();
    QTRY_VERIFY_WITH_TIMEOUT(t.syncedOnMain.load() >= 10, 30000);
    t.TerminateAndWait();
    QVERIFY(t.isFinished());
    QVERIFY(t.executeEnded.load());
    QCOMPARE(t.syncedOnMain.load(), t.cycles.load());
}

void TestMainThread::destroyNeverResumed()
{
    auto t = std::make_unique<ProbeThread>();
    t->StartSuspended();
    QVERIFY(t->isRunning());
    ProbeThread *raw = t.get();
    t.reset(); // terminates the waiting thread without running Execute()
    Q_UNUSED(raw);
    ProbeThread neverStarted;
    QVERIFY(!neverStarted.isRunning());
}

void TestMainThread::consoleAnswers_data()
{
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<bool>("assumeYes");
    QTest::addColumn<TModalResult>("answer");
    QTest::newRow("OK") << TMsgDlgButtons::OK << false << TModalResult::mrOK;
    QTest::newRow("OK, yes") << TMsgDlgButtons::OK << true << TModalResult::mrOK;
    QTest::newRow("YesNo") << TMsgDlgButtons::YesNo << false << TModalResult::mrNo;
    QTest::newRow("YesNo, yes") << TMsgDlgButtons::YesNo << true << TModalResult::mrYes;
    QTest::newRow("YesNoCancel") << TMsgDlgButtons::YesNoCancel << false << TModalResult::mrCancel;
    QTest::newRow("YesNoCancel, yes") << TMsgDlgButtons::YesNoCancel << true << TModalResult::mrYes;
    QTest::newRow("YesNoCancelAll") << TMsgDlgButtons::YesNoCancelAll << false << TModalResult::mrCancel;
    QTest::newRow("YesNoCancelAll, yes") << TMsgDlgButtons::YesNoCancelAll << true << TModalResult::mrYes;
}

void TestMainThread::consoleAnswers()
{
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(bool, assumeYes);
    QFETCH(TModalResult, answer);
    std::ostringstream out;
    ConsoleUserInterface ui(&out, assumeYes);
    QCOMPARE(ui.MessageDlg("Delete the task?", TMsgDlgType::mtConfirmation, buttons), answer);
    QCOMPARE(ui.messages.size(), size_t(1));
    QCOMPARE(ui.messages[0].text, std::string("Delete the task?"));
    QVERIFY(ui.messages[0].buttons == buttons);
    QVERIFY(out.str().rfind("Movrel: ", 0) == 0);
    QVERIFY(out.str().find("Delete the task?") != std::string::npos);
}

void TestMainThread::consoleRecords()
{
    std::ostringstream out;
    ConsoleUserInterface ui(&out);
    ui.MessageDlg("Disk full", TMsgDlgType::mtError, TMsgDlgButtons::OK);
    QVERIFY(ui.messages.at(0).type == TMsgDlgType::mtError);
    ui.ShowStatus("Downloading...");
    ui.ShowStatus("Download Complete");
    QCOMPARE(ui.statusLines, (std::vector<std::string>{"Downloading...", "Download Complete"}));
    QCOMPARE(ui.lastStatus, std::string("Download Complete"));
    ui.Beep();
    ui.Beep();
    QCOMPARE(ui.beeps, 2);
    ui.SetClipboardText("http://h/a.htm");
    QCOMPARE(ui.clipboard, std::string("http://h/a.htm"));
    ui.ShowProgress(3, 10);
    QCOMPARE(ui.progressPosition, 3LL);
    QCOMPARE(ui.progressMax, 10LL);
    QVERIFY(!ui.OpenDocument("/tmp/report.htm"));
    QCOMPARE(ui.openedDocuments, std::vector<std::string>{"/tmp/report.htm"});
    const std::string text = out.str();
    QVERIFY(text.find("Movrel: error: Disk full\n") != std::string::npos);
    QVERIFY(text.find("Movrel: Download Complete\n") != std::string::npos);

    // Quiet: everything recorded, nothing printed.
    std::ostringstream silent;
    ConsoleUserInterface quiet(&silent);
    quiet.setQuiet(true);
    quiet.MessageDlg("x", TMsgDlgType::mtWarning, TMsgDlgButtons::YesNo);
    quiet.ShowStatus("y");
    QCOMPARE(quiet.messages.size(), size_t(1));
    QCOMPARE(quiet.statusLines.size(), size_t(1));
    QVERIFY(silent.str().empty());
}

void TestMainThread::uiSeam()
{
    TMVUserInterface &console = UI(); // never null before anything is set
    std::ostringstream out;
    ConsoleUserInterface mine(&out);
    mine.setQuiet(true);
    SetUI(&mine);
    QCOMPARE(&UI(), static_cast<TMVUserInterface *>(&mine));
    UI().ShowStatus("through the seam");
    QCOMPARE(mine.lastStatus, std::string("through the seam"));
    SetUI(nullptr);
    QCOMPARE(&UI(), &console);
}

MOVREL_TEST_MAIN(TestMainThread)
#include "tst_mainthread.moc"
