// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

#include <QSignalSpy>

#include "core/MVStatus.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"

// The values of the status panel and its chart, without widgets.
class TestStatus : public QObject
{
    Q_OBJECT

private slots:
    void kilobytesAndRate_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("elapsedSeconds");
        QTest::addColumn<qint64>("kb");
        QTest::addColumn<int>("kbDecimal");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<int>("rateDecimal");
        QTest::newRow("1,536,000 bytes") << qint64(1536000) << 0 << qint64(1500) << 0 << qint64(0) << 0;
        QTest::newRow("1,500,000 bytes") << qint64(1500000) << 0 << qint64(1464) << 8 << qint64(0) << 0;
        QTest::newRow("1250 KB in 2 min 5 s") << qint64(1250 * 1024) << 125 << qint64(1250) << 0 << qint64(10) << 0;
        QTest::newRow("1000 KB in 3 s") << qint64(1000 * 1024) << 3 << qint64(1000) << 0 << qint64(333) << 33;
        QTest::newRow("above 4 GB") << qint64(5'000'000'000) << 1 << qint64(4882812) << 5 << qint64(4882812) << 0;
        // A run longer than a day counts its days: not the rate of its last hour.
        QTest::newRow("90000 KB in 25 h") << qint64(90000 * 1024) << 25 * 3600 << qint64(90000) << 0 << qint64(1) << 0;
        QTest::newRow("518400 KB in 2 days") << qint64(518400 * 1024) << 48 * 3600 << qint64(518400) << 0 << qint64(3)
                                             << 0;
    }
    void kilobytesAndRate()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, elapsedSeconds);
        TMVTask task;
        task.TotalBytes = bytes;
        task.Elapsed = TDateTime(elapsedSeconds * OneSecond);
        const TStatusValues v = ComputeStatusValues(task);
        QTEST(qint64(v.kilobytes), "kb");
        QTEST(v.kilobytesDecimal, "kbDecimal");
        QTEST(qint64(v.rate), "rate");
        QTEST(v.rateDecimal, "rateDecimal");
    }

    void gaugesAndCaptions()
    {
        TMVTask task;
        TStatusValues v = ComputeStatusValues(task);
        QCOMPARE(v.pagesCaption, std::string("0/0 -> "));
        task.TotalPages = 12;
        task.PagesSaved = 7;
        task.PageErrors = 2;
        task.TotalResources = 30;
        task.ResourcesSaved = 20;
        task.ResourceErrors = 1;
        task.Elapsed = TDateTime::EncodeTime(1, 2, 3);
        v = ComputeStatusValues(task);
        QCOMPARE(v.pagesCaption, std::string("7/12 -> "));
        QCOMPARE(v.resourcesCaption, std::string("20/30 -> "));
        QCOMPARE(v.errorsCaption, std::string("3/42 -> "));
        QCOMPARE(v.hours * 10000 + v.minutes * 100 + v.seconds, 10203);
    }

    void elapsedText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("17 min 42 s") << 17 * 60 + 42 << "17 Min 42 Sec";
        QTest::newRow("1 h 2 min 3 s") << 3723 << "1 Hrs 2 Min 3 Sec";
        QTest::newRow("zero") << 0 << "0 Min 0 Sec";
        QTest::newRow("23 h 59 min 59 s") << 86399 << "23 Hrs 59 Min 59 Sec";
        QTest::newRow("24 h") << 86400 << "24 Hrs 0 Min 0 Sec";
        QTest::newRow("25 h") << 25 * 3600 << "25 Hrs 0 Min 0 Sec";
        QTest::newRow("3 days 1 h 2 min 3 s") << 3 * 86400 + 3723 << "73 Hrs 2 Min 3 Sec";
    }
    void elapsedText()
    {
        QFETCH(int, seconds);
        QTEST(QString::fromStdString(ElapsedText(seconds * OneSecond)), "text");
        // The panel's clock and the command line's progress line show the same hours.
        TMVTask task;
        task.Elapsed = TDateTime(seconds * OneSecond);
        const TStatusValues v = ComputeStatusValues(task);
        QCOMPARE(v.hours * 3600 + v.minutes * 60 + v.seconds, seconds);
        QVERIFY(v.minutes < 60 && v.seconds < 60);
    }

    void progressReports()
    {
        TMVTask task;
        TMVStatusModel model;
        model.ShowTask(&task);
        QSignalSpy changed(&model, &TMVStatusModel::changed);
        task.progress("Opening task....", 101, 301);
        QCOMPARE(model.ProgressText, std::string("Opening task...."));
        QCOMPARE(model.ProgressPosition, int64_t(101)); // the bar at a third
        QCOMPARE(model.ProgressMaximum, int64_t(301));
        task.progress("Opening task....", 301, 301);
        QVERIFY(model.ProgressText.empty());
        QCOMPARE(model.ProgressMaximum, int64_t(0));
        task.TotalPages = 3;
        task.progress({}, 0, 0); // the counters changed
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.Values.pagesMaximum, int64_t(3));
        model.ShowTask(nullptr);
        QVERIFY(!task.OnProgress);
    }

    // Fast mode: a burst of counter changes is shown a few times, and its last state soon.
    void fastModeRefreshesAtTheScreensPace()
    {
        const bool fast = App().FastMode;
        App().FastMode = true;
        TMVTask task;
        TMVStatusModel model;
        model.ShowTask(&task);
        QSignalSpy changed(&model, &TMVStatusModel::changed);
        for (int i = 1; i <= 1000; ++i) {
            task.PagesSaved = i;
            task.progress({}, 0, 0);
        }
        QVERIFY2(changed.count() <= 2, qPrintable(QString::number(changed.count())));
        QVERIFY(model.Values.pagesPosition < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(model.Values.pagesPosition, int64_t(1000), 2000);
        QVERIFY(changed.count() >= 1);
        model.ShowTask(nullptr);
        App().FastMode = fast;
    }

    void chartGetsOnePointPerSecond()
    {
        TMVStatusModel model;
        model.AddChartPoint(10, 59, 1, 590.0);
        model.AddChartPoint(10, 59, 1, 600.0); // the same second again
        model.AddChartPoint(12, 60, 1, 1200.0);
        QCOMPARE(model.TotalKBytes.size(), size_t(2));
        QCOMPARE(model.TotalKBytes.back().x, 60.0);
        QCOMPARE(model.TransferRate.back().y, 20.0);
        QCOMPARE(model.Connections.back().y, 12.0);
        model.AddChartPoint(10, 65, 2, 1300.0); // not a multiple of the step
        QCOMPARE(model.TotalKBytes.size(), size_t(2));
        model.ResetDisplay();
        QVERIFY(model.TransferRate.empty());
    }
};

MOVREL_TEST_MAIN(TestStatus)
#include "tst_status.moc"
