// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "cli/MVCliRun.h"

#include <algorithm>
#include <cstdio>

#include "cli/MVCliConsole.h"
#include "cli/MVCliOptions.h"
#include "cli/MVCliSignals.h"
#include "core/MVStatus.h"
#include "core/MVUrlList.h"
#include "core/TMVQItem.h"
#include "core/TMVTask.h"
#include "platform/MVText.h"
#include "scheduling/MVRunControl.h"

namespace mv::cli
{

namespace
{
// How many failed URLs the end of a run lists; the error report holds them all.
constexpr size_t MaxListedFailures = 25;
// Used when the console can redraw a live line: 250 ms gives four updates a second.
constexpr int ProgressIntervalMs = 250;
// Without a terminal the progress goes out as plain lines, this far apart.
constexpr int PlainProgressIntervalMs = 5000;

// Formats with a fixed number of decimals. A text longer than the buffer is cut by snprintf, not
// written past its end.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
} // namespace

// Sorts a failed item's result text into one cause. The tests run from top to bottom and the first
// match wins, so their order is part of the result. Each text returned here must also stand in the
// causes table of summaryLine, or those failures would vanish from the summary.
std::string failureCause(const std::string &result)
{
    const std::string r = mv::lowerCase(result);
    if (mv::startsWith(r, "404") || mv::startsWith(r, "410"))
        return "not found";
    // Comes before the file-writing test, so "failed to create file: disk full" counts as "disk
    // full".
    if (r.find("disk full") != std::string::npos)
        return "disk full";
    // Only a text that begins this way is a refusal by the rules. "Connection refused" has the
    // word further on, passes this test and ends as plain "refused" below.
    if (mv::startsWith(r, "refused") || mv::startsWith(r, "redirection refused"))
        return "refused by the rules";
    if (r.find("failed to create file") != std::string::npos || r.find("could not be written") != std::string::npos
        || r.find("cannot write") != std::string::npos)
        return "could not be written";
    // Precedes the time-out test: "resolving timed out" counts as "unresolved".
    if (r.find("resolving") != std::string::npos || r.find("resolve") != std::string::npos)
        return "unresolved";
    if (r.find("timed out") != std::string::npos || r.find("time-out") != std::string::npos
        || r.find("timeout") != std::string::npos)
        return "timed out";
    if (r.find("refused") != std::string::npos || r.find("reset") != std::string::npos)
        return "refused";
    return "other";
}

// Builds the one-line summary from the tally and the failed URLs. With 3 files, 2048 bytes, 2
// seconds and no failures it reads "3 files, 2048 bytes written in 2.00 s (1.00 KB/s); failed:
// none". Zero seconds give a rate of 0.00 instead of a division by zero.
std::string summaryLine(const RunTally &t, const std::vector<FailedUrl> &failed)
{
    const double kb = double(t.bytes) / 1024.0;
    std::string line = std::to_string(t.files) + (t.files == 1 ? " file, " : " files, ") + std::to_string(t.bytes)
                       + " bytes written in " + fixed(t.seconds, 2) + " s ("
                       + fixed(t.seconds > 0 ? kb / t.seconds : 0.0, 2) + " KB/s)";
    // Causes in a fixed order, so that two summaries compare line by line.
    static const char *const causes[] = {"not found",
                                         "refused",
                                         "unresolved",
                                         "timed out",
                                         "could not be written",
                                         "disk full",
                                         "refused by the rules",
                                         "other"};
    std::string failures;
    for (const char *cause : causes) {
        // failureCause gives each URL exactly one cause, so the counts add up to failed.size().
        // Causes with a count of zero are left out.
        const auto n = std::count_if(
            failed.begin(), failed.end(), [&](const FailedUrl &f) { return failureCause(f.result) == cause; });
        if (n > 0)
            failures += (failures.empty() ? "" : ", ") + std::to_string(n) + " " + cause;
    }
    line += "; failed: " + (failures.empty() ? std::string("none") : failures);
    if (t.update)
        line += "; " + std::to_string(t.changed) + " changed, " + std::to_string(t.added) + " new, "
                + std::to_string(t.unchanged) + " unchanged";
    return line;
}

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
                                : RecordField(record, mv::record::fState) == std::to_string(int(QItemState::Error));
        if (error)
            failed.push_back({list.Line(2 * k), RecordField(record, mv::record::fResult)});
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

// Starts the task and blocks in a local event loop until finish sets an exit status. A negative
// m_exitCode means that none is set yet; it is not reset here, so one object serves one run.
int CliRun::run(TMVTask &task, std::unique_ptr<mv::FileLock> taskLock)
{
    m_task = &task;
    m_control = std::make_unique<TMVRunControl>();
    if (taskLock)
        m_control->HoldTaskLock(std::move(taskLock));
    // Connected before StartRun, so that a run ending inside that call is still noticed.
    connect(m_control.get(), &TMVRunControl::runEnded, this, &CliRun::runEnded);
    StopSignals stopSignals([this] { stopRequested(); });
    // A stop signal that has already arrived ends things here, before the task is started.
    if (StopSignals::received())
        return ExitStopped;

    m_tally = RunTally();
    m_tally.update = task.RunMode == RunMode::SmartUpdate;
    m_wall.start();
    task.OnItemFinished = [this](const TMVQItem &item) { itemFinished(item); };
    if (!m_control->StartRun(&task)) {
        task.OnItemFinished = nullptr;
        return ExitCannotRun; // the run control said why
    }
    // What the list held when the run began: items added later are new.
    m_linesAtStart = int64_t(task.UrlList.Count());
    // showProgress subtracts this, so the bytes the task had before do not count as progress of
    // this run.
    m_bytesAtStart = task.TotalBytes;
    if (m_ui.liveProgress()) {
        m_progressTimer.start();
    } else if (m_ui.verbosity() != ConsoleUI::Verbosity::Quiet) {
        // Quiet output without a live line starts no timer at all.
        m_progressTimer.setInterval(PlainProgressIntervalMs);
        m_progressTimer.start();
    }
    // The run may already have ended during StartRun. A quit() before exec() has no effect, so
    // entering the loop then would wait for an end that has passed.
    if (m_exitCode < 0)
        m_loop.exec();
    // The callback captures this object, while the task belongs to the caller and may outlive it.
    task.OnItemFinished = nullptr;
    m_progressTimer.stop();
    m_ui.clearProgressLine();
    return m_exitCode;
}

void CliRun::stopRequested()
{
    // A second signal during the stop, or one after the end, does nothing.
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

// Turns the end of a run into an exit status. The special endings are tested first: a write
// failure, then an incomplete run with an error, then any other stop. Only the incomplete and the
// completed run list failures and print a summary.
void CliRun::runEnded(TMVTask *task, bool completed)
{
    if (task != m_task || m_exitCode >= 0)
        return;
    m_progressTimer.stop();
    m_ui.clearProgressLine();
    if (!completed && !m_control->WriteFailure().empty()) {
        // The reason was shown as the run control's error message.
        m_ui.note("run stopped: " + TMVTask::StatusText(task->Status)
                  + "; make room, then continue it with: movrel-cli run \"" + task->FileName + "\" --mode resume");
        finish(ExitCannotRun);
        return;
    }
    if (!completed && task->Status == TaskStatus::Incomplete && !task->LastError.empty()) {
        // The run reached its end and brought nothing: the reason, and the URLs that failed.
        m_ui.failure("run incomplete: " + task->LastError);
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
    // Compared by exact text, so the completion message appears once whether or not the
    // information box has shown it.
    bool shown = false;
    for (const std::string &message : m_ui.informationShown)
        shown = shown || message == text;
    if (!shown)
        m_ui.print(text);

    finish(listFailures(*task) ? ExitCompleted : ExitFailedUrls);
}

// Prints the failures and the summary, and returns true when nothing failed. With 30 failed URLs
// it lists 25 and then "... and 5 more failed URLs".
bool CliRun::listFailures(TMVTask &task)
{
    const std::vector<FailedUrl> failed = failedUrls(task);
    for (size_t i = 0; i < failed.size() && i < MaxListedFailures; ++i)
        m_ui.failure("failed: " + failed[i].url + " (" + (failed[i].result.empty() ? "no answer" : failed[i].result)
                     + ")");
    if (failed.size() > MaxListedFailures)
        m_ui.failure("... and " + std::to_string(failed.size() - MaxListedFailures) + " more failed URLs");
    m_ui.note("task file: " + task.FileName);
    // The time must be in the tally before summaryLine computes the rate from it.
    m_tally.seconds = double(m_wall.nsecsElapsed()) / 1e9;
    m_ui.summary("summary: " + summaryLine(m_tally, failed));
    return failed.empty();
}

void CliRun::showProgress()
{
    if (!m_task)
        return;
    const std::string line = progressLine(ComputeStatusValues(*m_task),
                                          double(m_wall.nsecsElapsed()) / 1e9,
                                          m_task->TotalBytes - m_bytesAtStart);
    if (m_ui.liveProgress())
        m_ui.showProgressLine(line);
    else
        m_ui.note(line);
}

void CliRun::itemFinished(const TMVQItem &item)
{
    const QItemState state = item.State();
    const std::string result = item.DownloadResult().empty() ? std::string("no answer") : item.DownloadResult();
    // Written before the state is examined, so failed items get their line too.
    m_ui.fileLine(result + "  " + std::to_string(item.Size) + "  " + item.URL());
    if (state == QItemState::Error || state == QItemState::Downloading) // failed, or cut short
        return;
    // An item in this state counts as unchanged only, adding neither to the files nor to the bytes
    // written.
    if (state == QItemState::Updated) {
        ++m_tally.unchanged;
        return;
    }
    ++m_tally.files;
    m_tally.bytes += item.Size;
    (item.Index >= m_linesAtStart ? m_tally.added : m_tally.changed) += 1;
}

// The first status wins: later calls return early, so a stop cannot overwrite the result of a run
// that has already ended.
void CliRun::finish(int exitCode)
{
    if (m_exitCode >= 0)
        return;
    m_exitCode = exitCode;
    m_loop.quit();
}

} // namespace mv::cli
