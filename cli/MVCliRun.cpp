// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliRun.h"

#include "cli/MVCliConsole.h"
#include "cli/MVCliOptions.h"
#include "cli/MVCliSignals.h"
#include "core/MVStatus.h"
#include "core/MVUrlList.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "scheduling/MVRunControl.h"

namespace mv::cli
{

namespace
{
// How many failed URLs the end of a run lists; the error report holds them all.
constexpr size_t MaxListedFailures = 25;
constexpr int ProgressIntervalMs = 250;
} // namespace

std::vector<FailedUrl> failedUrls(const TMVTask &task)
{
    std::vector<FailedUrl> failed;
    const TUrlList &list = task.UrlList;
    for (size_t k = 0; k < list.ItemCount() && 2 * k + 1 < list.Count(); ++k) {
        const TMVQItem *item = list.ItemAt(k);
        // The record line is the item's stored form; its state field is the truth for items
        // whose object was never built.
        const std::string &record = list.Line(2 * k + 1);
        const bool error = item ? item->State() == QItemState::Error
                                : RecordField(record, 0) == std::to_string(int(QItemState::Error));
        if (error)
            failed.push_back({list.Line(2 * k), RecordField(record, 1)});
    }
    return failed;
}

CliRun::CliRun(ConsoleUI &ui)
    : m_ui(ui)
{
    m_progressTimer.setInterval(ProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CliRun::showProgress);
}

CliRun::~CliRun()
{
    m_progressTimer.stop();
    m_ui.clearProgressLine();
    // The run control ends the engine threads before the task goes away.
    m_control.reset();
}

int CliRun::run(TMVTask &task)
{
    m_task = &task;
    m_control = std::make_unique<TMVRunControl>();
    connect(m_control.get(), &TMVRunControl::runEnded, this, &CliRun::runEnded);
    StopSignals stopSignals([this] { stopRequested(); });
    if (StopSignals::received())
        return ExitStopped;

    if (!m_control->StartRun(&task))
        return ExitCannotRun; // the run control said why
    if (m_ui.liveProgress())
        m_progressTimer.start();
    if (m_exitCode < 0)
        m_loop.exec();
    m_progressTimer.stop();
    m_ui.clearProgressLine();
    return m_exitCode;
}

void CliRun::stopRequested()
{
    if (m_stopping || m_exitCode >= 0 || !m_task)
        return;
    m_stopping = true;
    m_ui.clearProgressLine();
    m_ui.note("stopping...");
    m_control->StopRun(m_task);
    // StopRun reports through runEnded; a run control that ended the run some other way has
    // already set the exit status.
    if (m_exitCode < 0)
        finish(ExitStopped);
}

void CliRun::runEnded(TMVTask *task, bool completed)
{
    if (task != m_task || m_exitCode >= 0)
        return;
    m_progressTimer.stop();
    m_ui.clearProgressLine();
    if (!completed && task->Status == TaskStatus::Incomplete && !task->LastError.empty()) {
        // The run reached its end and brought nothing: the reason, and the URLs that failed.
        m_ui.note("run incomplete: " + task->LastError);
        listFailures(*task);
        finish(ExitFailedUrls);
        return;
    }
    if (!completed) {
        m_ui.note("run stopped: " + TMVTask::StatusText(task->Status) + "; continue it with: movrel-cli run \""
                  + task->FileName + "\" --mode resume");
        finish(ExitStopped);
        return;
    }
    // The completion message is the run control's information box; show it if it did not.
    const std::string text = TMVRunControl::CompletionText(*task);
    bool shown = false;
    for (const std::string &message : m_ui.informationShown)
        shown = shown || message == text;
    if (!shown)
        m_ui.print(text);

    finish(listFailures(*task) ? ExitCompleted : ExitFailedUrls);
}

bool CliRun::listFailures(TMVTask &task)
{
    const std::vector<FailedUrl> failed = failedUrls(task);
    for (size_t i = 0; i < failed.size() && i < MaxListedFailures; ++i)
        m_ui.note("failed: " + failed[i].url + " (" + (failed[i].result.empty() ? "no answer" : failed[i].result)
                  + ")");
    if (failed.size() > MaxListedFailures)
        m_ui.note("... and " + std::to_string(failed.size() - MaxListedFailures) + " more failed URLs");
    m_ui.note("task file: " + task.FileName);
    return failed.empty();
}

void CliRun::showProgress()
{
    if (m_task)
        m_ui.showProgressLine(progressLine(ComputeStatusValues(*m_task)));
}

void CliRun::finish(int exitCode)
{
    if (m_exitCode >= 0)
        return;
    m_exitCode = exitCode;
    m_loop.quit();
}

} // namespace mv::cli
