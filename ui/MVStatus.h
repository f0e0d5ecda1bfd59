// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QWidget>

class QLabel;
class QLCDNumber;
class QProgressBar;
class QToolButton;
class QChart;
class QChartView;
class QLineSeries;
class QCategoryAxis;
class QValueAxis;
class TMVStatusModel;
class TMVTask;

// The status panel at the foot of the main window: the shown task with Run and Stop, the three
// gauges, the LED counters, the transfer-rate chart, the status line and its progress bar. It
// shows the status model that run control and the engine feed; it keeps no run state itself.
class TFormStatus : public QWidget
{
    Q_OBJECT

public:
    explicit TFormStatus(TMVStatusModel &model, QWidget *parent = nullptr);

    void ShowTask(TMVTask *task);
    void ResetDisplay();
    void Refresh();
    void TaskProgress(const std::string &message, int64_t position, int64_t maximum);
    void ShowProgress(const QString &text, int64_t position, int64_t maximum);
    void ApplyTheme();

    void SetStatusText(const QString &text); // the status line, repainted at once
    QString StatusText() const;
    TMVTask *Task() const;

    // Run (the task list's run command) and Stop (run control's stop) of the shown task.
    std::function<void(TMVTask *)> OnRun;
    std::function<void(TMVTask *)> OnStop;

    QLabel *lblTaskName = nullptr;
    QToolButton *btnRun = nullptr;
    QToolButton *btnStop = nullptr;
    QProgressBar *gaugePages = nullptr;
    QProgressBar *gaugeRes = nullptr;
    QProgressBar *gaugeErrors = nullptr;
    QLCDNumber *ledHour = nullptr;
    QLCDNumber *ledMin = nullptr;
    QLCDNumber *ledSec = nullptr;
    QLCDNumber *ledTotalBytes = nullptr;
    QLCDNumber *ledTotalBytesDec = nullptr;
    QLCDNumber *ledRate = nullptr;
    QLCDNumber *ledRateDec = nullptr;
    QChartView *chartStats = nullptr;
    QLineSeries *seriesTransferRate = nullptr;
    QLineSeries *seriesTotalKBytes = nullptr;
    QLineSeries *seriesConnections = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *ProgressBar = nullptr;

    void btnRunClick();
    void btnStopClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildGauges(class QGridLayout *grid);
    void buildLeds(class QGridLayout *grid);
    void buildChart();
    void modelChanged();
    void chartChanged();
    void progressChanged();
    void placeProgressBar();
    void setChartRange(double maxX, double maxY);

    TMVStatusModel &m_model;
    TMVTask *m_shown = nullptr;
    QWidget *m_statusLine = nullptr;
    QChart *m_chart = nullptr;
    QValueAxis *m_axisX = nullptr;
    QCategoryAxis *m_axisY = nullptr;
    QValueAxis *m_axisConnections = nullptr;
    QList<QWidget *> m_dark;
};

namespace mv
{
// A chart value as "#,##0.##" writes it: thousands separated, at most two decimals, none trailing.
QString chartValueText(double value);
// The colour of a theme value ($00BBGGRR).
QColor themeColor(uint32_t bgr);
} // namespace mv
