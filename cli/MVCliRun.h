// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

class TMVTask;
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

// Runs one task to its end on the program's run control, as the scheduler would start it: the
// progress line while it runs, the completion message at the end, and Ctrl-C (SIGINT, SIGTERM)
// stopping it the way the Stop button does, so that a later Resume continues it.
class CliRun : public QObject
{
public:
    explicit CliRun(ConsoleUI &ui);
    ~CliRun() override;

    // Starts the scheduled task and returns the exit status once the run has ended.
    int run(TMVTask &task);

private:
    void runEnded(TMVTask *task, bool completed);
    // Lists the failed URLs of a run and the task file; true when none failed.
    bool listFailures(TMVTask &task);
    void stopRequested();
    void showProgress();
    void finish(int exitCode);

    ConsoleUI &m_ui;
    std::unique_ptr<TMVRunControl> m_control;
    TMVTask *m_task = nullptr;
    QTimer m_progressTimer;
    QEventLoop m_loop;
    int m_exitCode = -1;
    bool m_stopping = false;
};

} // namespace mv::cli
