// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "platform/MVLock.h"

class TMVTask;
class TMVQItem;
class TMVRunControl;

namespace mv::cli
{

class ConsoleUI;

// One failed URL of a finished run and the result text its download ended with.
struct FailedUrl {
    std::string url;
    std::string result;
};

// The URLs of a task's list that are in the Error state, in list order.
std::vector<FailedUrl> failedUrls(const TMVTask &task);

// The cause a failed URL's result text names, in the words of the run's summary: "not found",
// "refused", "unresolved", "timed out", "could not be written", "disk full", "refused by the
// rules", or "other".
std::string failureCause(const std::string &result);

// What one run fetched, for its closing summary.
struct RunTally {
    int64_t files = 0, bytes = 0;            // files written and their bytes
    int64_t changed = 0, added = 0, unchanged = 0; // an update's files
    bool update = false;
    double seconds = 0;
};
// "N files, B bytes written in S s (R KB/s); failed: 2 not found, 1 refused" and, for an
// update, "; 3 changed, 1 new, 40 unchanged".
std::string summaryLine(const RunTally &tally, const std::vector<FailedUrl> &failed);

// Runs one task to its end on the program's run control, as the scheduler would start it: the
// progress line while it runs, the completion message at the end, and Ctrl-C (SIGINT, SIGTERM)
// stopping it the way the Stop button does, so that a later Resume continues it.
class CliRun : public QObject
{
public:
    explicit CliRun(ConsoleUI &ui);
    ~CliRun() override;

    // Starts the scheduled task and returns the exit status once the run has ended.
    // taskLock: the task's lock, when the caller took it already.
    int run(TMVTask &task, std::unique_ptr<mv::FileLock> taskLock = nullptr);

private:
    void runEnded(TMVTask *task, bool completed);
    // Lists the failed URLs of a run and the task file; true when none failed.
    bool listFailures(TMVTask &task);
    void stopRequested();
    void showProgress();
    void itemFinished(const TMVQItem &item);
    void finish(int exitCode);

    ConsoleUI &m_ui;
    std::unique_ptr<TMVRunControl> m_control;
    TMVTask *m_task = nullptr;
    QTimer m_progressTimer;
    QElapsedTimer m_wall;
    RunTally m_tally;
    int64_t m_linesAtStart = 0; // items below this line were listed before the run
    int64_t m_bytesAtStart = 0;
    QEventLoop m_loop;
    int m_exitCode = -1;
    bool m_stopping = false;
};

} // namespace mv::cli
