// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVStatus.h"

#include <algorithm>
#include <cmath>

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>
#include <QValueAxis>

#include "core/MVStatus.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "ui/MVDesktopModel.h"

namespace mv
{

// The number is written with two fixed decimals and then trimmed from the right: 1234.5 gives
// "1,234.50" and ends as "1,234.5".
QString chartValueText(double value)
{
    // A small negative such as -0.001 becomes minus zero here, which the last line of the function
    // turns into a plain "0".
    const double rounded = std::round(value * 100.0) / 100.0;
    QLocale c(QLocale::English);
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    QString text = c.toString(rounded, 'f', 2);
    // "##" after the point: trailing zeros and a bare point go.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // The point stops the loop above, so zeros of the whole part survive: "10.00" shrinks to "10."
    // and then to "10", not to "1".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Red sits in the lowest byte, the reverse of the usual RRGGBB: 0x00112233 gives red 0x33, green
// 0x22 and blue 0x11. The top byte is ignored, so the colour is opaque.
QColor themeColor(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace mv

namespace
{

QLabel *smallLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 8pt;"));
    return label;
}

QLCDNumber *led(const char *name, int digits, QWidget *parent)
{
    auto *lcd = new QLCDNumber(digits, parent);
    lcd->setObjectName(QLatin1String(name));
    lcd->setSegmentStyle(QLCDNumber::Flat);
    lcd->setFrameShape(QFrame::NoFrame);
    // The width grows with the digit count, so digits keep one size on all the counters: two
    // digits take 32 pixels, six take 76.
    lcd->setFixedSize(10 + 11 * digits, 20);
    return lcd;
}

// A gauge starts empty and without theme colours. Its own colour waits in the "chunkColor"
// property until ApplyTheme writes it into the style sheet, so a gauge built elsewhere needs that
// property too.
QProgressBar *gauge(const char *name, const char *color, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setFixedHeight(15);
    bar->setMinimumWidth(120);
    bar->setAlignment(Qt::AlignCenter);
    bar->setProperty("chunkColor", QLatin1String(color));
    bar->setRange(0, 0);
    // A range of 0 to 0 would make QProgressBar show its moving busy indicator, so an empty gauge
    // has the maximum 1. Setting the value to 0 takes the bar out of its reset state, in which it
    // shows no text.
    bar->setMaximum(1);
    bar->setValue(0);
    return bar;
}

// Fits 64-bit counts into the bar's int range while keeping their ratio; negative counts are taken
// as 0.
void setGauge(QProgressBar *bar, int64_t position, int64_t maximum, const std::string &caption)
{
    // Gauges keep int ranges: large counts are scaled down together.
    int64_t pos = std::max<int64_t>(position, 0), max = std::max<int64_t>(maximum, 0);
    // Both numbers are halved together until the maximum fits. 3,000,000,000 of 6,000,000,000
    // becomes 1,500,000,000 of 3,000,000,000, then 750,000,000 of 1,500,000,000, which is still
    // 50%.
    while (max > INT32_MAX) {
        pos /= 2;
        max /= 2;
    }
    // The maximum goes in before the value, because QProgressBar ignores a value outside its
    // current range. A maximum of 0 becomes 1 to keep the bar out of busy mode.
    bar->setMaximum(max > 0 ? int(max) : 1);
    // A position beyond the maximum is held at the maximum, since the bar would otherwise ignore
    // it and keep showing the old value.
    bar->setValue(int(std::min(pos, std::max<int64_t>(max, 1))));
    // The bar replaces %p with the percentage, so the caption stands directly before the number;
    // any space between them has to come from the caption.
    bar->setFormat(QString::fromStdString(caption) + QStringLiteral("%p%"));
}

// The width is a minimum: 7 at width 2 shows as "07", while a longer number is passed on whole.
void padded(QLCDNumber *lcd, int64_t value, int width)
{
    lcd->display(QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')));
}

} // namespace

// Builds the widgets, then connects the model's signals, and last paints and fills the panel. The
// model is held by reference and must outlive the panel.
TFormStatus::TFormStatus(TMVStatusModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("FormStatus"));
    setAutoFillBackground(true);
    resize(535, 120);
    setMinimumHeight(120);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 0);
    outer->setSpacing(1);
    auto *top = new QHBoxLayout;
    outer->addLayout(top, 1);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    top->addLayout(grid);
    buildGauges(grid);
    auto *leds = new QGridLayout;
    leds->setHorizontalSpacing(1);
    leds->setVerticalSpacing(2);
    top->addSpacing(6);
    top->addLayout(leds);
    buildLeds(leds);
    buildChart();
    // buildChart creates chartStats, so it has to run before this line. The stretch of 1 gives the
    // chart the width that the gauges and counters leave free.
    top->addWidget(chartStats, 1);

    m_statusLine = new QWidget(this);
    m_statusLine->setObjectName(QStringLiteral("pnlStatusLine"));
    m_statusLine->setAutoFillBackground(true);
    m_statusLine->setFixedHeight(18);
    // The label and the progress bar have no layout inside the status line. placeProgressBar
    // positions the bar by hand whenever the text or the panel's width changes.
    lblStatus = new QLabel(QStringLiteral("Ready"), m_statusLine);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setStyleSheet(QStringLiteral("color: white;"));
    lblStatus->move(4, 1);
    lblStatus->adjustSize();
    ProgressBar = new QProgressBar(m_statusLine);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(12);
    ProgressBar->hide();
    outer->addWidget(m_statusLine);

    connect(&m_model, &TMVStatusModel::changed, this, &TFormStatus::modelChanged);
    connect(&m_model, &TMVStatusModel::chartChanged, this, &TFormStatus::chartChanged);
    connect(&m_model, &TMVStatusModel::progressChanged, this, &TFormStatus::progressChanged);
    connect(btnRun, &QToolButton::clicked, this, &TFormStatus::btnRunClick);
    connect(btnStop, &QToolButton::clicked, this, &TFormStatus::btnStopClick);
    // ApplyTheme uses the gauges, counters, chart and status line without null checks, so it comes
    // after all of them are built.
    ApplyTheme();
    // The signals tell of later changes, so this call shows what the model already holds.
    modelChanged();
}

// Fills row 0 with the task name and its two buttons and rows 1 to 3 with a caption and a gauge
// each. The constructor connects the buttons afterwards.
void TFormStatus::buildGauges(QGridLayout *grid)
{
    lblTaskName = new QLabel(QStringLiteral("Halvermont Movrel"), this);
    lblTaskName->setObjectName(QStringLiteral("lblTaskName"));
    lblTaskName->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    lblTaskName->setMinimumWidth(120);
    btnRun = new QToolButton(this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnRun->setToolTip(QStringLiteral("Run"));
    // Both buttons stay disabled until modelChanged finds a task to act on.
    btnRun->setEnabled(false);
    btnStop = new QToolButton(this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setToolTip(QStringLiteral("Stop"));
    btnStop->setEnabled(false);
    for (QToolButton *b : {btnRun, btnStop}) {
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(26, 24);
    }
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(lblTaskName, 1);
    nameRow->addWidget(btnRun);
    nameRow->addWidget(btnStop);
    grid->addLayout(nameRow, 0, 0, 1, 2);

    // Deep shades of the pages', resources' and errors' colours: the white figures on them stay
    // readable (light aqua and yellow were not).
    gaugePages = gauge("gaugePages", "#00767f", this);
    gaugeRes = gauge("gaugeRes", "#806600", this);
    gaugeErrors = gauge("gaugeErrors", "#b71c1c", this);
    const char *captions[] = {"Pages:", "Resources:", "Errors:"};
    QProgressBar *bars[] = {gaugePages, gaugeRes, gaugeErrors};
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(smallLabel(QLatin1String(captions[k]), this), k + 1, 0);
        grid->addWidget(bars[k], k + 1, 1);
    }
}

// Numbers with a fraction are split over two displays with a point label between them;
// modelChanged fills the two halves separately.
void TFormStatus::buildLeds(QGridLayout *grid)
{
    ledHour = led("ledHour", 2, this);
    ledMin = led("ledMin", 2, this);
    ledSec = led("ledSec", 2, this);
    ledTotalBytes = led("ledTotalBytes", 6, this);
    ledTotalBytesDec = led("ledTotalBytesDec", 1, this);
    ledRate = led("ledRate", 3, this);
    ledRateDec = led("ledRateDec", 2, this);
    // ApplyTheme walks this list to colour the counters, so a new counter has to be added here as
    // well.
    m_dark = {ledHour, ledMin, ledSec, ledTotalBytes, ledTotalBytesDec, ledRate, ledRateDec};

    auto *time = new QHBoxLayout;
    time->setSpacing(1);
    time->addStretch(1);
    time->addWidget(ledHour);
    time->addWidget(smallLabel(QStringLiteral(":"), this));
    time->addWidget(ledMin);
    time->addWidget(smallLabel(QStringLiteral(":"), this));
    time->addWidget(ledSec);
    grid->addLayout(time, 0, 0, 1, 4);
    grid->addWidget(ledTotalBytes, 1, 0);
    grid->addWidget(smallLabel(QStringLiteral("."), this), 1, 1);
    grid->addWidget(ledTotalBytesDec, 1, 2);
    grid->addWidget(smallLabel(QStringLiteral("Kb"), this), 1, 3);
    auto *rate = new QHBoxLayout;
    rate->setSpacing(1);
    rate->addStretch(1);
    rate->addWidget(ledRate);
    rate->addWidget(smallLabel(QStringLiteral("."), this));
    rate->addWidget(ledRateDec);
    grid->addLayout(rate, 2, 0, 1, 3);
    grid->addWidget(smallLabel(QStringLiteral("Kb/sec"), this), 2, 3);
}

// Creates the three series and their axes. Only the transfer rate is visible at first, but
// chartChanged fills the other two as well, so showing one of them needs no new data.
void TFormStatus::buildChart()
{
    m_chart = new QChart;
    m_chart->setTitle(QStringLiteral("Transfer Rate"));
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setBackgroundRoundness(0);
    QFont small = font();
    small.setPointSize(6);
    m_chart->setTitleFont(small);

    seriesTransferRate = new QLineSeries(m_chart);
    seriesTransferRate->setName(QStringLiteral("Transfer Rate"));
    seriesTotalKBytes = new QLineSeries(m_chart);
    seriesTotalKBytes->setName(QStringLiteral("Total Bytes Transferred"));
    seriesConnections = new QLineSeries(m_chart);
    seriesConnections->setName(QStringLiteral("Connections"));
    // A series must belong to the chart before an axis can be attached to it, so this loop
    // precedes the attachAxis calls.
    for (QLineSeries *s : {seriesTransferRate, seriesTotalKBytes, seriesConnections})
        m_chart->addSeries(s);

    m_axisX = new QValueAxis(m_chart);
    m_axisX->setTitleText(QStringLiteral("Time (secs)"));
    m_axisX->setLabelFormat(QStringLiteral("%i"));
    m_axisX->setTickCount(3);
    // Only three rate labels (0, half, top): at the panel's height more would be elided.
    m_axisY = new QCategoryAxis(m_chart);
    m_axisY->setTitleText(QStringLiteral("( KB/sec )"));
    // Labels stand at the upper value of their category instead of in its middle, so the text
    // names the height of its grid line.
    m_axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_axisConnections = new QValueAxis(m_chart);
    m_axisConnections->setTitleText(QStringLiteral("Connections"));
    m_axisConnections->setRange(1, 16);
    for (QAbstractAxis *axis : std::initializer_list<QAbstractAxis *>{m_axisX, m_axisY, m_axisConnections}) {
        axis->setLabelsFont(small);
        axis->setTitleFont(small);
    }
    // The axes are added to the chart first; attachAxis below fails for an axis the chart does not
    // know.
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    m_chart->addAxis(m_axisConnections, Qt::AlignRight);
    for (QLineSeries *s : {seriesTransferRate, seriesTotalKBytes})
        s->attachAxis(m_axisX);
    seriesTransferRate->attachAxis(m_axisY);
    seriesTotalKBytes->attachAxis(m_axisY);
    seriesConnections->attachAxis(m_axisX);
    seriesConnections->attachAxis(m_axisConnections);
    seriesTotalKBytes->hide();
    seriesConnections->hide();
    m_axisConnections->hide();
    // Gives the empty chart valid axes until the first points arrive: time runs from 0 to 10 and
    // the rate from 0 to 2.
    setChartRange(10, 1);

    // The view takes ownership of the chart and is itself a child of the panel, so both go with
    // the panel.
    chartStats = new QChartView(m_chart, this);
    chartStats->setObjectName(QStringLiteral("chartStats"));
    chartStats->setRenderHint(QPainter::Antialiasing);
    chartStats->setMinimumSize(220, 96);
    chartStats->setFrameShape(QFrame::NoFrame);
}

// Fits the axes to the largest time and rate. The time axis never gets shorter than 10 seconds,
// and the rate axis gets a fifth of headroom, rounded up to a whole number of at least 1. A peak
// of 37 gives 44.4, so the top is 45 and the labels read "22.5" and "45".
void TFormStatus::setChartRange(double maxX, double maxY)
{
    m_axisX->setRange(0, std::max(maxX, 10.0));
    const double top = std::max(1.0, std::ceil(maxY * 1.2));
    // The old categories have to go first: QCategoryAxis refuses a category whose end is not above
    // the previous one, so a lower top would not be taken.
    for (const QString &label : m_axisY->categoriesLabels())
        m_axisY->remove(label);
    m_axisY->setStartValue(0);
    m_axisY->append(mv::chartValueText(top / 2), top / 2);
    m_axisY->append(mv::chartValueText(top), top);
    m_axisY->setRange(0, top);
}

// Reads the colours from the application and overwrites the earlier ones, so it can run again
// after they change. Icons are loaded anew from the skin files too.
void TFormStatus::ApplyTheme()
{
    TMVApp &app = App();
    const QColor dark = mv::themeColor(app.ColorDark);
    const QColor accent = mv::themeColor(app.ColorAccent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    QPalette linePal = m_statusLine->palette();
    linePal.setColor(QPalette::Window, accent);
    m_statusLine->setPalette(linePal);
    for (QWidget *w : m_dark) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, dark);
        p.setColor(QPalette::WindowText, QColor(0, 255, 0));
        // A child widget does not paint its palette's Window colour unless this is on.
        w->setAutoFillBackground(true);
        w->setPalette(p);
    }
    for (QProgressBar *bar : {gaugePages, gaugeRes, gaugeErrors})
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; color: white; border: 1px solid grey; "
                                          "font-size: 7pt; } QProgressBar::chunk { background: %2; }")
                               .arg(dark.name(), bar->property("chunkColor").toString()));
    m_chart->setBackgroundBrush(dark);
    m_chart->setTitleBrush(Qt::white);
    for (QAbstractAxis *axis : m_chart->axes()) {
        axis->setLabelsColor(Qt::white);
        axis->setTitleBrush(Qt::white);
        // The grid is a lighter shade of the background, so it follows the theme and stays behind
        // the curve.
        axis->setGridLineColor(dark.lighter(170));
    }
    seriesTransferRate->setPen(QPen(QColor(0, 255, 0), 1.5));
    chartStats->setBackgroundBrush(dark);
    btnRun->setIcon(QIcon(mv::skinFile("run.bmp")));
    btnStop->setIcon(QIcon(mv::skinFile("stop.bmp")));
}

// This call and the next ones go straight to the model. The panel itself changes when the model's
// signals reach modelChanged, chartChanged and progressChanged.
void TFormStatus::ShowTask(TMVTask *task)
{
    m_model.ShowTask(task);
}

void TFormStatus::ResetDisplay()
{
    m_model.ResetDisplay();
}

void TFormStatus::Refresh()
{
    m_model.Refresh();
}

void TFormStatus::TaskProgress(const std::string &message, int64_t position, int64_t maximum)
{
    m_model.TaskProgress(message, position, maximum);
}

TMVTask *TFormStatus::Task() const
{
    return m_model.Task();
}

void TFormStatus::modelChanged()
{
    TMVTask *task = m_model.Task();
    // With no task at the start both pointers are null, neither branch runs and the label keeps
    // its built-in title. Once a shown task goes away, the label is emptied and the buttons are
    // disabled.
    if (task != m_shown) {
        m_shown = task;
        lblTaskName->setText(task ? QString::fromStdString(task->Name) : QString());
        btnRun->setEnabled(task != nullptr);
        btnStop->setEnabled(task != nullptr);
    } else if (task) {
        // The same task may have been renamed since the last signal, so its name is read again.
        lblTaskName->setText(QString::fromStdString(task->Name));
    }
    const TStatusValues &v = m_model.Values;
    setGauge(gaugePages, v.pagesPosition, v.pagesMaximum, v.pagesCaption);
    setGauge(gaugeRes, v.resourcesPosition, v.resourcesMaximum, v.resourcesCaption);
    setGauge(gaugeErrors, v.errorsPosition, v.errorsMaximum, v.errorsCaption);
    ledTotalBytes->display(QString::number(v.kilobytes));
    ledTotalBytesDec->display(v.kilobytesDecimal);
    padded(ledHour, v.hours, 2);
    padded(ledMin, v.minutes, 2);
    padded(ledSec, v.seconds, 2);
    ledRate->display(QString::number(v.rate));
    // The fraction needs its leading zero: a rate of 12 with the decimal 5 must read 12.05, not
    // 12.5.
    padded(ledRateDec, v.rateDecimal, 2);
}

void TFormStatus::chartChanged()
{
    auto fill = [](QLineSeries *series, const std::vector<TChartPoint> &points) {
        QList<QPointF> list;
        list.reserve(qsizetype(points.size()));
        for (const TChartPoint &p : points)
            list.append(QPointF(p.x, p.y));
        // Replacing the whole list updates the series once instead of once per point.
        series->replace(list);
    };
    fill(seriesTransferRate, m_model.TransferRate);
    fill(seriesTotalKBytes, m_model.TotalKBytes);
    fill(seriesConnections, m_model.Connections);
    // The visible transfer rate alone sets the range; the hidden series do not stretch it. Without
    // points both values stay 0, and setChartRange falls back to 10 seconds and a top of 1.
    double maxX = 0, maxY = 0;
    for (const TChartPoint &p : m_model.TransferRate) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    setChartRange(maxX, maxY);
}

void TFormStatus::progressChanged()
{
    if (m_model.ProgressMaximum <= 0 && m_model.ProgressText.empty()) {
        // A finished report clears the line and hides the bar.
        SetStatusText(QString());
        ProgressBar->hide();
        return;
    }
    ShowProgress(QString::fromStdString(m_model.ProgressText), m_model.ProgressPosition, m_model.ProgressMaximum);
    ProgressBar->show();
}

// Shows a text with a bar beside it; a maximum of 0 or less leaves the text alone and hides the
// bar.
void TFormStatus::ShowProgress(const QString &text, int64_t position, int64_t maximum)
{
    SetStatusText(text);
    if (maximum <= 0) {
        ProgressBar->hide();
        return;
    }
    // The clamp needs a maximum that is not negative, which the return above ensures. The halving
    // keeps the ratio as in setGauge.
    int64_t pos = std::clamp<int64_t>(position, 0, maximum), max = maximum;
    while (max > INT32_MAX) {
        pos /= 2;
        max /= 2;
    }
    ProgressBar->setMaximum(int(max));
    ProgressBar->setValue(int(pos));
    placeProgressBar();
    ProgressBar->show();
}

void TFormStatus::SetStatusText(const QString &text)
{
    lblStatus->setText(text);
    lblStatus->adjustSize();
    // The bar begins where the text ends, so a new text width moves it.
    placeProgressBar();
    // Paints the label without waiting for the event loop, so the text appears even while a long
    // operation blocks it.
    lblStatus->repaint();
}

QString TFormStatus::StatusText() const
{
    return lblStatus->text();
}

void TFormStatus::placeProgressBar()
{
    const int left = lblStatus->width() + 20;
    ProgressBar->setGeometry(left, 3, std::max(0, m_statusLine->width() - left - 30), 12);
}

void TFormStatus::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeProgressBar();
}

void TFormStatus::btnRunClick()
{
    // Without a shown task or without a handler set by the owner, the click does nothing.
    if (TMVTask *task = m_model.Task(); task && OnRun)
        OnRun(task);
}

void TFormStatus::btnStopClick()
{
    if (TMVTask *task = m_model.Task(); task && OnStop)
        OnStop(task);
}
