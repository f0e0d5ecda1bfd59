// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <cmath>

#include <QDateTime>

#include "platform/MVDateTime.h"
#include "tests/fixtures/TestHome.h"

namespace
{

// The date and the time come from two separate calls, so both have to round the value alike: just
// short of midnight, the date must move on when the clock turns to 00:00.
QString decoded(TDateTime t)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    t.DecodeDate(y, mo, d);
    t.DecodeTime(h, mi, s, ms);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
}

// Integer division drops the last two digits: 2024 / 100 * 100 is 2000. The rows of
// fromTaskText_data need it because a two-digit year is read into the century in which the test
// runs.
int century()
{
    return QDate::currentDate().year() / 100 * 100;
}

} // namespace

// Date-time values as a day count since 30 December 1899, and their text in task files.
class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name without that
    // ending once per row.
    void dates_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("dayOfWeek"); // 1 = Sunday
        QTest::newRow("day zero") << 1899 << 12 << 30 << 0.0 << 7;
        QTest::newRow("next day") << 1899 << 12 << 31 << 1.0 << 1;
        // 1 January 1900 is 2 and 1 February is 33, so 28 more days give 61. Counting a 29
        // February 1900 would give 62.
        QTest::newRow("1900 is no leap year") << 1900 << 3 << 1 << 61.0 << 5;
        QTest::newRow("2000") << 2000 << 1 << 1 << 36526.0 << 7;
        QTest::newRow("leap day") << 2024 << 2 << 29 << 45351.0 << 5;
        QTest::newRow("before day zero") << 1899 << 12 << 29 << -1.0 << 6;
        // With day zero a Saturday (7), the weekday is (value + 6) mod 7 + 1. For -693593 the C++
        // remainder is -6, which has to be raised by 7 to 1 before the sum gives 2, Monday.
        QTest::newRow("first date") << 1 << 1 << 1 << -693593.0 << 2;
        QTest::newRow("last date") << 9999 << 12 << 31 << 2958465.0 << 6;
    }

    void dates()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        TDateTime t = TDateTime::EncodeDate(year, month, day);
        QTEST(t.Value, "value");
        QTEST(t.DayOfWeek(), "dayOfWeek");
        int y = 0, m = 0, d = 0;
        // Late in the day is still the same date (before day zero the fraction counts backwards).
        TDateTime late =
            TDateTime(t.Value + std::copysign(TDateTime::EncodeTime(23, 59, 59, 999).Value, t.Value + 0.5));
        // For day -1 the value is about -1.99999999, whose whole part is still -1. For day 0 the
        // added 0.5 keeps the sign positive even if the zero itself is negative.
        late.DecodeDate(y, m, d);
        QCOMPARE(y, year);
        QCOMPARE(m, month);
        QCOMPARE(d, day);
    }

    void invalidDatesAndTimes()
    {
        // A refused date gives zero, the same value as 30 December 1899, so the result alone
        // cannot tell the two apart. Years 0 and 10000 lie just outside the accepted range.
        for (auto [y, m, d] :
             {std::tuple{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31}, {0, 1, 1}, {10000, 1, 1}})
            QVERIFY2(TDateTime::EncodeDate(y, m, d).IsZero(), qPrintable(QString::asprintf("%d-%d-%d", y, m, d)));
        // Each of these is the first value past its range. Hour 24 must not simply turn into one
        // whole day, 1.0.
        QVERIFY(TDateTime::EncodeTime(24, 0, 0).IsZero());
        QVERIFY(TDateTime::EncodeTime(0, 60, 0).IsZero());
        QVERIFY(TDateTime::EncodeTime(0, 0, 0, 1000).IsZero());
        QCOMPARE(TDateTime::EncodeTime(12, 0, 0).Value, 0.5);
    }

    void decodingRoundsToTheMillisecond_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        const double t1 = TDateTime::EncodeTime(1, 2, 3).Value;
        const double year2099 = TDateTime::EncodeDate(2099, 12, 30).Value;
        QTest::newRow("elapsed 1:02:03") << t1 << "1899-12-30 01:02:03.000";
        // The value is less than a microsecond short of 01:02:03, so cutting instead of rounding
        // would show 01:02:02.999.
        QTest::newRow("a hair below") << std::nextafter(t1, 0.0) - 1e-12 << "1899-12-30 01:02:03.000";
        QTest::newRow("in 2099") << year2099 + t1 << "2099-12-30 01:02:03.000";
        // Near 73049 days neighbouring doubles lie about 1.3 microseconds apart, so a large date
        // leaves the time fewer digits; rounding to the millisecond still hides one step.
        QTest::newRow("in 2099, below") << std::nextafter(year2099 + t1, 0.0) << "2099-12-30 01:02:03.000";
        QTest::newRow("sum of seconds") << 3723 * OneSecond << "1899-12-30 01:02:03.000";
        // This is about 0.09 ms before midnight on 29 February 2024. Rounding reaches 24:00, which
        // has to become 00:00 on 1 March.
        QTest::newRow("carries into the next day") << 45351.0 + 0.999999999 << "2024-03-01 00:00:00.000";
        // The whole part picks the day and the size of the fraction the time: -1 is 29 December
        // and 0.25 is 06:00, not 18:00 on the 28th.
        QTest::newRow("before day zero") << -1.25 << "1899-12-29 06:00:00.000";
    }

    void decodingRoundsToTheMillisecond()
    {
        QFETCH(double, value);
        QTEST(decoded(TDateTime(value)), "expected");
    }

    void toTaskText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero is empty") << 0.0 << "";
        QTest::newRow("elapsed 1:02:03") << TDateTime::EncodeTime(1, 2, 3).Value << "12/30/99 01:02:03";
        QTest::newRow("17 min 42 s") << TDateTime::EncodeTime(0, 17, 42).Value << "12/30/99 00:17:42";
        QTest::newRow("afternoon") << (TDateTime::EncodeDate(2024, 2, 29) + TDateTime::EncodeTime(13, 5, 9)).Value
                                   << "02/29/24 13:05:09";
        QTest::newRow("year 2000") << TDateTime::EncodeDate(2000, 1, 2).Value << "01/02/00 00:00:00";
        // Text output cuts where decoding rounds: 08:00:00.999 stays 08:00:00.
        QTest::newRow("milliseconds dropped")
            << (TDateTime::EncodeDate(2024, 1, 1) + TDateTime::EncodeTime(8, 0, 0, 999)).Value << "01/01/24 08:00:00";
    }

    void toTaskText()
    {
        QFETCH(double, value);
        QTEST(QString::fromStdString(TDateTime(value).ToTaskText()), "text");
    }

    void fromTaskText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: read as 0
        const int c = century();
        QTest::newRow("task text") << "02/29/24 13:05:09" << QString::asprintf("%04d-02-29 13:05:09.000", c + 24);
        // An elapsed time is written with the date of day zero, and its year 99 comes back as 2099
        // when run in the 2000s. The time of day survives, the date does not.
        QTest::newRow("elapsed lands in this century")
            << "12/30/99 01:02:03" << QString::asprintf("%04d-12-30 01:02:03.000", c + 99);
        QTest::newRow("four-digit year") << "02/29/2024 13:05:09"
                                         << "2024-02-29 13:05:09.000";
        QTest::newRow("day zero written in full") << "12/30/1899 01:02:03"
                                                  << "1899-12-30 01:02:03.000";
        QTest::newRow("single digits") << "2/9/24 3:05:09" << QString::asprintf("%04d-02-09 03:05:09.000", c + 24);
        QTest::newRow("date only") << "02/28/24" << QString::asprintf("%04d-02-28 00:00:00.000", c + 24);
        QTest::newRow("no seconds") << "02/28/24 13:05" << QString::asprintf("%04d-02-28 13:05:00.000", c + 24);
        QTest::newRow("blanks around") << "  02/28/24 13:05:09 "
                                       << QString::asprintf("%04d-02-28 13:05:09.000", c + 24);
        // From here on the text is refused as a whole: one bad part gives zero, even where the
        // date before it is valid.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("words") << "not a date"
                               << "";
        QTest::newRow("month 13") << "13/01/24 00:00:00"
                                  << "";
        QTest::newRow("February 30") << "02/30/24 00:00:00"
                                     << "";
        QTest::newRow("hour 25") << "02/28/24 25:00:00"
                                 << "";
        QTest::newRow("trailing text") << "02/28/24 13:05:09 pm"
                                       << "";
        QTest::newRow("three-digit year") << "02/28/124 13:05:09"
                                          << "";
        QTest::newRow("other separators") << "2024-02-28 13:05:09"
                                          << "";
        // Without the blank, the digits 2413 could also pass for a four-digit year.
        QTest::newRow("no space before time") << "02/28/2413:05:09"
                                              << "";
    }

    void fromTaskText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TDateTime t = TDateTime::FromTaskText(text.toStdString());
        // A zero would decode to day zero at midnight, so for refused text this line compares two
        // empty strings and the IsZero check below does the real work.
        QCOMPARE(expected.isEmpty() ? QString() : decoded(t), expected);
        QCOMPARE(t.IsZero(), expected.isEmpty() || expected == QLatin1String("1899-12-30 00:00:00.000"));
    }

    void elapsedSurvivesTheTaskFile()
    {
        for (int h : {0, 1, 23}) {
            for (int m : {0, 2, 59}) {
                for (int s : {0, 3, 59}) {
                    TDateTime elapsed = TDateTime::EncodeTime(h, m, s);
                    TDateTime back = TDateTime::FromTaskText(elapsed.ToTaskText());
                    // Starting at -1 makes an output that DecodeTime leaves unset show up as a
                    // mismatch.
                    int hh = -1, mm = -1, ss = -1, ms = -1;
                    back.DecodeTime(hh, mm, ss, ms);
                    QCOMPARE(QString::asprintf("%d:%d:%d.%d", hh, mm, ss, ms),
                             QString::asprintf("%d:%d:%d.0", h, m, s));
                    // 0:00:00 is written as empty text and reads back as zero, so it is left out
                    // here.
                    if (h + m + s > 0)
                        QVERIFY(!back.IsZero());
                }
            }
        }
    }

    void nowIsTheLocalClock()
    {
        QDateTime before = QDateTime::currentDateTime();
        TDateTime now = TDateTime::Now();
        QDateTime after = QDateTime::currentDateTime();
        auto asDayCount = [](const QDateTime &q) {
            return (TDateTime::EncodeDate(q.date().year(), q.date().month(), q.date().day())
                    + TDateTime::EncodeTime(q.time().hour(), q.time().minute(), q.time().second(), q.time().msec()))
                .Value;
        };
        // QTime holds whole milliseconds, so a reading can lie up to one millisecond behind the
        // clock; the margin on both sides absorbs that.
        QVERIFY2(now.Value >= asDayCount(before) - OneSecond / 1000
                     && now.Value <= asDayCount(after) + OneSecond / 1000,
                 qPrintable(decoded(now)));
        // Qt counts Monday as 1 and Sunday as 7. Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 =
        // 7.
        QCOMPARE(now.DayOfWeek(), before.date().dayOfWeek() % 7 + 1);
    }

    void arithmetic()
    {
        // 23:00 plus 2:30 makes 25:30, so the sum passes midnight into the leap day: 45350.9583 +
        // 0.1042 = 45351.0625, which is 01:30.
        TDateTime start = TDateTime::EncodeDate(2024, 2, 28) + TDateTime::EncodeTime(23, 0, 0);
        TDateTime later = start + TDateTime::EncodeTime(2, 30, 0);
        QCOMPARE(decoded(later), QStringLiteral("2024-02-29 01:30:00.000"));
        // A difference is a bare day fraction, so it decodes with the date of day zero.
        QCOMPARE(decoded(later - start), QStringLiteral("1899-12-30 02:30:00.000"));
        QVERIFY(start < later);
        QVERIFY(TDateTime().IsZero());
    }
};

MOVREL_TEST_MAIN(TestDateTime)
#include "tst_datetime.moc"
