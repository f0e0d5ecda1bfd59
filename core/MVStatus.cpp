// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVStatus.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/TMVApp.h"
#include "core/TMVTask.h"

namespace {

// Hours, minutes and seconds of a duration; a run longer than a day keeps counting its hours.
void hms(double duration, int &h, int &m, int &s)
{
    const int64_t t = TDateTime(duration).DurationSeconds();
    // The hours are capped to fit an int. As an example of the split, 3725 seconds give 1 hour, 2
    // minutes and 5 seconds.
    h = int(std::min<int64_t>(t / 3600, INT32_MAX));
    m = int(t / 60 % 60);
    s = int(t % 60);
}

std::string caption(int64_t position, int64_t maximum)
{
    return std::to_string(position) + "/" + std::to_string(maximum) + " -> ";
}

} // namespace

TStatusValues ComputeStatusValues(const TMVTask &task)
{
    TStatusValues v;
    v.pagesPosition = task.PagesSaved;
    v.pagesMaximum = task.TotalPages;
    v.pagesCaption = caption(v.pagesPosition, v.pagesMaximum);
    v.resourcesPosition = task.ResourcesSaved;
    v.resourcesMaximum = task.TotalResources;
    v.resourcesCaption = caption(v.resourcesPosition, v.resourcesMaximum);
    v.errorsPosition = task.PageErrors + task.ResourceErrors;
    v.errorsMaximum = task.TotalPages + task.TotalResources;
    v.errorsCaption = caption(v.errorsPosition, v.errorsMaximum);
    // Whole kilobytes and their first decimal, both truncated; integer arithmetic keeps
    // 1,500,000 bytes at 1464.8 and never rounds up.
    const int64_t bytes = std::max<int64_t>(task.TotalBytes, 0);
    v.kilobytes = bytes / 1024;
    // For 1,500,000 bytes the remainder after 1464 KB is 864 bytes, and 8640 / 1024 gives the
    // digit 8.
    v.kilobytesDecimal = int((bytes % 1024) * 10 / 1024);
    hms(task.Elapsed.Value, v.hours, v.minutes, v.seconds);
    const int64_t t = task.Elapsed.DurationSeconds();
    // A task with no full second elapsed shows a rate of 0 instead of dividing by zero.
    const double rate = t > 0 ? double(v.kilobytes) / double(t) : 0.0;
    v.rate = int64_t(rate);
    // 1464 KB in 9 seconds is 162.666..., shown as 162 and 66: both parts are truncated.
    v.rateDecimal = int((rate - double(v.rate)) * 100.0);
    return v;
}

std::string ElapsedText(double elapsed)
{
    int h = 0, m = 0, s = 0;
    hms(elapsed, h, m, s);
    const std::string ms = std::to_string(m) + " Min " + std::to_string(s) + " Sec";
    return h > 0 ? std::to_string(h) + " Hrs " + ms : ms;
}

TMVStatusModel::TMVStatusModel(QObject *parent)
    : QObject(parent)
{
    m_refreshSoon.setSingleShot(true);
    connect(&m_refreshSoon, &QTimer::timeout, this, &TMVStatusModel::Refresh);
}

void TMVStatusModel::ShowTask(TMVTask *task)
{
    // The task shown before must stop reporting here, or its progress would mix with the new
    // task's.
    if (m_task && m_task != task)
        m_task->OnProgress = nullptr;
    m_task = task;
    if (task) {
        task->OnProgress = [this](const std::string &message, int64_t position, int64_t maximum) {
            TaskProgress(message, position, maximum);
        };
        Refresh();
    } else {
        // Without a task nothing is recomputed: Values keeps the last figures until ResetDisplay
        // clears them.
        emit changed();
    }
}

void TMVStatusModel::ResetDisplay()
{
    TransferRate.clear();
    TotalKBytes.clear();
    Connections.clear();
    Values = TStatusValues();
    emit chartChanged();
    emit changed();
}

void TMVStatusModel::Refresh()
{
    // This refresh shows all changes so far, so a pending delayed one is no longer needed.
    m_refreshSoon.stop();
    m_refreshedAt = std::chrono::steady_clock::now();
    if (m_task)
        Values = ComputeStatusValues(*m_task);
    emit changed();
}

void TMVStatusModel::TaskProgress(const std::string &message, int64_t position, int64_t maximum)
{
    // An empty message means that the task's counters changed; a message with text reports a step
    // of a long operation.
    if (message.empty()) {
        using namespace std::chrono_literals;
        const auto since = std::chrono::steady_clock::now() - m_refreshedAt;
        if (!App().FastMode || since >= 100ms) {
            Refresh();
        } else if (!m_refreshSoon.isActive()) {
            // A change 30 ms after the last refresh waits 71 ms: the 70 left, plus 1 because the
            // cast drops fractions of a millisecond.
            m_refreshSoon.start(int(std::chrono::duration_cast<std::chrono::milliseconds>(100ms - since).count()) + 1);
        }
        return;
    }
    // Reaching the maximum ends the operation, so text and bar are cleared; 0 of 0 counts as the
    // end too.
    if (position == maximum) {
        ProgressText.clear();
        ProgressPosition = ProgressMaximum = 0;
    } else {
        ProgressText = message;
        ProgressPosition = position;
        ProgressMaximum = maximum;
    }
    emit progressChanged();
}

void TMVStatusModel::AddChartPoint(int connections, int64_t t, int64_t k, double kilobytes)
{
    const int64_t last = TotalKBytes.empty() ? 0 : int64_t(std::llround(TotalKBytes.back().x));
    // Testing k first keeps t % k from dividing by zero, and t > 0 does the same for the rate
    // below. With k = 5, points are taken at 5, 10 and so on; a second call for t = 10 is dropped
    // because the last point is already there.
    if (k <= 0 || t <= 0 || t % k > 0 || last >= t)
        return;
    TotalKBytes.push_back({double(t), kilobytes});
    TransferRate.push_back({double(t), kilobytes / double(t)});
    Connections.push_back({double(t), double(connections)});
    emit chartChanged();
}
