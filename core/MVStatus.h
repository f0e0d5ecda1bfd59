// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

class TMVTask;

// What the status panel shows of a task: the gauges, the elapsed time, kilobytes and rate.
struct TStatusValues {
    int64_t pagesPosition = 0, pagesMaximum = 0;
    int64_t resourcesPosition = 0, resourcesMaximum = 0;
    int64_t errorsPosition = 0, errorsMaximum = 0;
    std::string pagesCaption, resourcesCaption, errorsCaption; // "3/10 -> "
    int64_t kilobytes = 0;
    int kilobytesDecimal = 0; // first decimal digit
    int hours = 0, minutes = 0, seconds = 0; // of the elapsed time, days counted in the hours
    int64_t rate = 0; // kilobytes per second, truncated
    int rateDecimal = 0; // two decimal digits
};

// The computation behind the status panel's Refresh.
TStatusValues ComputeStatusValues(const TMVTask &task);
// "1 Hrs 2 Min 3 Sec" / "17 Min 42 Sec"; past a day the hours go on ("25 Hrs 0 Min 0 Sec").
std::string ElapsedText(double elapsed);

struct TChartPoint {
    double x = 0, y = 0;
};

// The status panel without its widgets: the task it shows, the three chart series, the status
// line and the progress of long operations. The desktop panel and the command line's progress
// line show it; the engine feeds it.
class TMVStatusModel : public QObject
{
    Q_OBJECT

public:
    explicit TMVStatusModel(QObject *parent = nullptr);
    TMVTask *Task() const { return m_task; }
    void ShowTask(TMVTask *task); // becomes the task's OnProgress receiver
    void ResetDisplay();          // clears the series and the values
    void Refresh();               // recomputes Values and emits changed()
    void TaskProgress(const std::string &message, int64_t position, int64_t maximum);
    // Adds one point to each series when t is a multiple of k past the last point.
    void AddChartPoint(int connections, int64_t t, int64_t k, double kilobytes);

    TStatusValues Values;
    std::vector<TChartPoint> TransferRate, TotalKBytes, Connections;
    std::string ProgressText;
    int64_t ProgressPosition = 0, ProgressMaximum = 0; // maximum 0: no progress bar

signals:
    void changed();
    void chartChanged();
    void progressChanged();

private:
    TMVTask *m_task = nullptr;
    // Fast mode: the counters change thousands of times a second; they are shown at most ten
    // times a second, and the last change always (the timer shows what came after a refresh).
    std::chrono::steady_clock::time_point m_refreshedAt{};
    QTimer m_refreshSoon;
};
