// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The limits a task keeps for its runs: --limit-rate shared by the run's connections, and
// --timeout for a server that does not answer; both stored in the task file.
#include <QElapsedTimer>
#include <QtTest>

#include "tests/cli/CliHarness.h"

using namespace Qt::StringLiterals;
using namespace mv::test::cli;

namespace
{

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestCliLimits : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // A page with two pictures of 96 KiB each.
    QString makeSite()
    {
        const QString root = m_work.filePath(u"site"_s);
        writeFile(root + u"/index.html"_s,
                  "<html><title>Big</title><body><img src=\"a.gif\"><img src=\"b.gif\"></body></html>");
        writeFile(root + u"/a.gif"_s, QByteArray(96 * 1024, 'a'));
        writeFile(root + u"/b.gif"_s, QByteArray(96 * 1024, 'b'));
        return root;
    }

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    void limitRateHoldsForTheRunAndIsKept()
    {
        SiteServer site(makeSite());
        Cli cli;
        // Without a cap the 192 KiB come at once.
        QElapsedTimer free;
        free.start();
        QCOMPARE(cli.run({u"get"_s, QString::fromStdString(site.url()), u"--to"_s, m_work.filePath(u"free"_s)}).exitCode, 0);
        const qint64 uncapped = free.elapsed();

        // 64 KiB a second for the run, shared by its two connections: three seconds at the cap.
        Cli capped;
        QElapsedTimer timer;
        timer.start();
        const CliResult r = capped.run({u"get"_s,
                                        QString::fromStdString(site.url()),
                                        u"--to"_s,
                                        m_work.filePath(u"capped"_s),
                                        u"--connections"_s,
                                        u"2"_s,
                                        u"--limit-rate"_s,
                                        u"64k"_s});
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(elapsed >= 2500, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed > 2 * uncapped, qPrintable(QString::number(elapsed) + u" "_s + QString::number(uncapped)));
        const QString taskFile = capped.taskFiles().value(0);
        QCOMPARE(taskValue(taskFile, "Limit Rate"), u"65536"_s);
        QCOMPARE(QFileInfo(m_work.filePath(u"capped/127.0.0.1/a.gif"_s)).size(), qint64(96 * 1024));

        // A task without limits keeps its file as it was: no keys for them.
        QCOMPARE(taskValue(cli.taskFiles().value(0), "Limit Rate"), QString());
        QCOMPARE(taskValue(cli.taskFiles().value(0), "Time Out"), QString());
    }

    void timeoutEndsAFetchThatNeverAnswers()
    {
        SiteServer site(makeSite());
        site.setDelay(20000); // every answer 20 s late
        Cli cli;
        QElapsedTimer timer;
        timer.start();
        const CliResult r = cli.run(
            {u"get"_s, QString::fromStdString(site.url()), u"--to"_s, m_work.filePath(u"slow"_s), u"--timeout"_s, u"1"_s});
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"timed out"_s), qPrintable(r.err));
        const QString taskFile = cli.taskFiles().value(0);
        QCOMPARE(taskValue(taskFile, "Time Out"), u"1"_s);
        // The task keeps it: a run without the option times out as fast.
        timer.restart();
        const CliResult again = cli.run({u"run"_s, taskFile, u"--mode"_s, u"restart"_s});
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(again.exitCode, 1);
    }

    void badValuesAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("rate word") << QStringList{u"--limit-rate"_s, u"fast"_s};
        QTest::newRow("negative rate") << QStringList{u"--limit-rate"_s, u"-5k"_s};
        QTest::newRow("zero timeout") << QStringList{u"--timeout"_s, u"0"_s};
    }
    void badValuesAreRefused()
    {
        QFETCH(QStringList, args);
        Cli cli;
        const CliResult r = cli.run(QStringList{u"get"_s, u"http://127.0.0.1:9/"_s} + args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(cli.taskFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliLimits)
#include "tst_clilimits.moc"
