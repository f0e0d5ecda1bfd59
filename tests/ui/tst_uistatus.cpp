// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>

#include "core/MVClasses.h"
#include "core/MVStatus.h"
#include "engine/MVDownloader.h"
#include "platform/MVRegistry.h"
#include "platform/MVUserInterface.h"
#include "tests/fixtures/TestHome.h"
#include "tests/ui/UiTest.h"
#include "ui/MVDownloader.h"
#include "ui/MVStatus.h"

// The status panel and the Connections page over their models.
class TestStatusPanel : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};

private slots:
    void initTestCase()
    {
        // The interface is a member, so it outlives each test function that may reach it through
        // the global pointer; cleanupTestCase() takes the pointer back before the object goes.
        m_ui.setQuiet(true);
        SetUI(&m_ui);
    }
    void cleanupTestCase() { SetUI(nullptr); }

    void countersShowOnGaugesAndLeds_data()
    {
        // The column names and types must match the QFETCH lines of the test function, which looks
        // them up by name at run time.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("kb");
        QTest::addColumn<int>("kbDec");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("rateDec");
        // 1,536,000 / 1024 is exactly 1500. With no whole second elapsed the rate is expected to
        // be 0 rather than a division by zero.
        QTest::newRow("1,536,000 bytes") << qint64(1536000) << 0 << 1500 << 0 << 0 << 0;
        // 1,500,000 / 1024 is 1464.84: the main display takes 1464 and the small one the single
        // digit 8, cut off and not rounded.
        QTest::newRow("1,500,000 bytes") << qint64(1500000) << 0 << 1464 << 8 << 0 << 0;
        QTest::newRow("1250 KB in 2:05") << qint64(1250 * 1024) << 125 << 1250 << 0 << 10 << 0;
        // 1000 / 3 is 333.33. The rate has two decimal digits where the size has one, hence 33 and
        // not 3.
        QTest::newRow("1000 KB in 0:03") << qint64(1000 * 1024) << 3 << 1000 << 0 << 333 << 33;
    }
    void countersShowOnGaugesAndLeds()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, seconds);
        QFETCH(int, kb);
        QFETCH(int, kbDec);
        QFETCH(int, rate);
        QFETCH(int, rateDec);
        TMVStatusModel model;
        TFormStatus panel(model);
        TMVTask task;
        task.Name = "Site";
        task.TotalBytes = bytes;
        // The extra tenth of a second keeps rounding in the time value from dropping a second. It
        // also shows that the rate uses whole seconds: 1000 KB over 3.1 seconds would give 322,
        // not the expected 333.
        task.Elapsed = TDateTime(seconds * OneSecond + OneSecond / 10);
        task.PagesSaved = 3;
        task.TotalPages = 12;
        task.PageErrors = 1;
        task.ResourcesSaved = 2;
        task.TotalResources = 4;
        panel.ShowTask(&task);
        QCOMPARE(panel.lblTaskName->text(), QStringLiteral("Site"));
        QVERIFY(panel.btnRun->isEnabled() && panel.btnStop->isEnabled());
        QCOMPARE(panel.ledTotalBytes->intValue(), kb);
        QCOMPARE(panel.ledTotalBytesDec->intValue(), kbDec);
        QCOMPARE(panel.ledRate->intValue(), rate);
        QCOMPARE(panel.ledRateDec->intValue(), rateDec);
        // For 125 seconds this is 2 minutes and 5 seconds. The minutes wrap at 60, as full hours
        // are not part of this display.
        QCOMPARE(panel.ledMin->intValue(), (seconds / 60) % 60);
        QCOMPARE(panel.ledSec->intValue(), seconds % 60);
        // format() returns the text with %p still in it; the progress bar puts the percentage in
        // when it draws, here 25 for 3 of 12.
        QCOMPARE(panel.gaugePages->format(), QStringLiteral("3/12 -> %p%"));
        QCOMPARE(panel.gaugePages->value(), 3);
        QCOMPARE(panel.gaugePages->maximum(), 12);
        QCOMPARE(panel.gaugeRes->format(), QStringLiteral("2/4 -> %p%"));
        // Errors are measured against pages and resources together: 12 + 4 = 16.
        QCOMPARE(panel.gaugeErrors->format(), QStringLiteral("1/16 -> %p%"));

        // A null task is a valid argument: it empties the name and disables both buttons.
        panel.ShowTask(nullptr);
        QCOMPARE(panel.lblTaskName->text(), QString());
        QVERIFY(!panel.btnRun->isEnabled() && !panel.btnStop->isEnabled());
    }

    void emptyTaskShowsZeroCaptions()
    {
        TMVStatusModel model;
        TFormStatus panel(model);
        // These are the texts of a new panel, before any task has been shown.
        QCOMPARE(panel.lblTaskName->text(), QStringLiteral("Halvermont Movrel"));
        QCOMPARE(panel.lblStatus->text(), QStringLiteral("Ready"));
        QVERIFY(!panel.btnRun->isEnabled());
        TMVTask task;
        // A task without pages has a total of zero, and the caption still has to be well formed.
        panel.ShowTask(&task);
        QCOMPARE(panel.gaugePages->format(), QStringLiteral("0/0 -> %p%"));
    }

    void taskProgressShowsAndHidesTheBar()
    {
        TMVStatusModel model;
        TFormStatus panel(model);
        // The panel gets a size and is shown because isVisible() is false inside a hidden window,
        // and the positions checked below depend on the panel's real width.
        panel.resize(535, 120);
        panel.show();
        TMVTask task;
        panel.ShowTask(&task);
        // The report is made on the task, not on the panel: ShowTask() must have connected the two
        // for the text and the bar to change.
        task.progress("Opening task....", 101, 301);
        QCOMPARE(panel.lblStatus->text(), QStringLiteral("Opening task...."));
        QVERIFY(panel.ProgressBar->isVisible());
        QCOMPARE(panel.ProgressBar->value(), 101);
        QCOMPARE(panel.ProgressBar->maximum(), 301);
        // Beside the text: 20 pixels after it, 30 pixels short of the line's right end.
        QCOMPARE(panel.ProgressBar->x(), panel.lblStatus->width() + 20);
        QCOMPARE(panel.ProgressBar->geometry().right() + 1, panel.ProgressBar->parentWidget()->width() - 30);
        // A position equal to the total means done: the text is cleared and the bar hidden, with
        // no separate call to end the progress.
        task.progress("Opening task....", 301, 301);
        QCOMPARE(panel.lblStatus->text(), QString());
        QVERIFY(!panel.ProgressBar->isVisible());
    }

    void chartTakesTheDispatchersPoints()
    {
        TMVStatusModel model;
        TFormStatus panel(model);
        model.AddChartPoint(4, 1, 1, 10.0);
        model.AddChartPoint(4, 1, 1, 12.0); // the same second: no second point
        // The first argument lands in the connections series, the second is the time on the x axis
        // and the last is the running total. The transfer rate is the total over the time, 30 / 2
        // = 15.
        model.AddChartPoint(6, 2, 1, 30.0);
        QCOMPARE(panel.seriesTransferRate->count(), 2);
        QCOMPARE(panel.seriesTransferRate->at(1), QPointF(2, 15));
        QCOMPARE(panel.seriesTotalKBytes->at(1), QPointF(2, 30));
        QCOMPARE(panel.seriesConnections->at(1), QPointF(2, 6));
        // All three series collect points, but a new panel displays the transfer rate alone.
        QVERIFY(panel.seriesTransferRate->isVisible());
        QVERIFY(!panel.seriesTotalKBytes->isVisible() && !panel.seriesConnections->isVisible());
        panel.ResetDisplay();
        QCOMPARE(panel.seriesTransferRate->count(), 0);
    }

    void chartValueText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // At most two decimals are kept and trailing zeros dropped, so 2.0 loses its point
        // altogether. Thousands are grouped with commas.
        QTest::newRow("whole") << 2.0 << QStringLiteral("2");
        QTest::newRow("one decimal") << 0.5 << QStringLiteral("0.5");
        QTest::newRow("rounded to two") << 1.006 << QStringLiteral("1.01");
        QTest::newRow("thousands") << 12345.678 << QStringLiteral("12,345.68");
    }
    void chartValueText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(mv::chartValueText(value), text);
    }

    void runAndStopGoToTheShownTask()
    {
        TMVStatusModel model;
        TFormStatus panel(model);
        TMVTask task;
        // Two separate pointers, both null at first, so a button that called the wrong handler or
        // none would show up in the comparisons.
        TMVTask *ran = nullptr, *stopped = nullptr;
        panel.OnRun = [&](TMVTask *t) { ran = t; };
        panel.OnStop = [&](TMVTask *t) { stopped = t; };
        // Needed before the clicks: without a task the buttons are disabled, and a disabled button
        // ignores the mouse.
        panel.ShowTask(&task);
        QTest::mouseClick(panel.btnRun, Qt::LeftButton);
        QTest::mouseClick(panel.btnStop, Qt::LeftButton);
        QCOMPARE(ran, &task);
        QCOMPARE(stopped, &task);
    }

    void connectionsPageFollowsItsSlots()
    {
        TMVDownloader engine;
        TFormDownloader page(engine);
        page.resize(600, 300);
        page.show();
        QCOMPARE(page.HeaderControl1->count(), 4);
        const int widths[] = {200, 100, 70, 150};
        const char *captions[] = {"Retrieving", "Progress", "Bytes", "Status"};
        for (int j = 0; j < 4; ++j) {
            QCOMPARE(page.HeaderControl1->sectionSize(j), widths[j]);
            QCOMPARE(page.HeaderControl1->model()->headerData(j, Qt::Horizontal).toString(),
                     QLatin1String(captions[j]));
        }
        // One call has four effects, checked in turn: the engine's slots, the page's rows, the
        // label and the stored setting.
        page.SetConnections(3);
        QCOMPARE(engine.Slots.size(), size_t(3));
        QCOMPARE(page.Rows().size(), size_t(3));
        QCOMPARE(page.lblSockets->text(), QStringLiteral("3"));
        // The default passed is 0, so a 3 can come from nowhere but the stored setting.
        QCOMPARE(ReadSetting("Settings", "Connections", 0), 3);
        // Each row's n-th control sits in the n-th header section, inset by three pixels.
        mv::SlotRow *row = page.Rows()[2];
        // Rows are 15 pixels high and placed one below the other, so the third starts at y 30.
        QCOMPARE(row->y(), 2 * 15);
        QCOMPARE(row->URLLabel->geometry(), QRect(3, 1, 194, 14));
        // The second section starts at 200 and is 100 wide; three pixels off both sides leave x
        // 203 and a width of 94.
        QCOMPARE(row->ProgressBar->geometry(), QRect(203, 3, 94, 9));
        QCOMPARE(row->StatusLabel->text(), QStringLiteral("Idle"));
        // Widening the first section by 100 moves the bar from 203 to 303 and takes the row from
        // 200 + 100 + 70 + 150 = 520 to 620.
        page.HeaderControl1->resizeSection(0, 300);
        QCOMPARE(row->ProgressBar->x(), 303);
        QCOMPARE(row->width(), 620);

        // The slots' texts reach the rows when the dispatcher reports them.
        engine.Slots[0]->URLLabel = "http://127.0.0.1/a/b/c/page.htm";
        engine.Slots[0]->BytesLabel = "1234";
        engine.Slots[0]->StatusLabel = "Receiving";
        engine.Slots[0]->ProgressBar = 40;
        // Slots hold plain values, and writing them notifies nobody. This signal is what makes the
        // page copy them into its rows.
        emit engine.slotsUpdated();
        QCOMPARE(page.Rows()[0]->BytesLabel->text(), QStringLiteral("1234"));
        QCOMPARE(page.Rows()[0]->StatusLabel->text(), QStringLiteral("Receiving"));
        QCOMPARE(page.Rows()[0]->ProgressBar->value(), 40);
        // The full address is expected in the tooltip; the label's own text is not compared here.
        QCOMPARE(page.Rows()[0]->URLLabel->toolTip(), QStringLiteral("http://127.0.0.1/a/b/c/page.htm"));

        page.tbSockets->setValue(16);
        QCOMPARE(engine.Slots.size(), size_t(16));
        // The slider clamps the value to its minimum of 1, so the engine is never asked for zero
        // connections. Fourteen or more rows vanish here, so a row pointer taken earlier must not
        // be used afterwards.
        page.tbSockets->setValue(0); // below the track bar's minimum
        QCOMPARE(page.tbSockets->value(), 1);
        QCOMPARE(page.Rows().size(), size_t(1));
        // The priority is stored as soon as the slider moves, without a confirming step.
        page.tbPriority->setValue(10);
        QCOMPARE(ReadSetting("Settings", "Priority", 0), 10);
        QCOMPARE(page.tbPriority->maximum(), 10);
        QCOMPARE(page.tbPriority->minimum(), 0);
    }
};

MOVREL_TEST_MAIN(TestStatusPanel)
#include "tst_uistatus.moc"
