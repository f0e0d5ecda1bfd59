// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// Every command's own --help, and the exit status of a command on a task that does not exist.
#include <QtTest>

#include "tests/cli/CliHarness.h"

using namespace Qt::StringLiterals;
using mv::test::cli::Cli;
using mv::test::cli::CliResult;

// Runs the built movrel-cli as a child process and judges it from outside, by exit status and by
// what lands on its two output streams. Qt Test pairs each table-driven slot with the slot of the
// same name ending in _data and calls it once per row. Every call makes its own Cli, so it starts
// with an empty home and no row can see files left by another. The statuses expected here are 0
// for help, 2 for an unknown command and 3 for a missing task.
class TestCliHelp : public QObject
{
    Q_OBJECT

private slots:
    void commandHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("synopsis"); // what the usage begins with
        QTest::addColumn<QString>("mentions"); // a word of the command's own options
        QTest::addColumn<QString>("notShown"); // another command's synopsis, which must not show
        // Values must be streamed in the order and with the exact types of the columns above,
        // since Qt Test matches them by position.
        const auto row = [](const char *name, QStringList args, QString synopsis, QString mentions, QString notShown) {
            QTest::newRow(name) << args << synopsis << mentions << notShown;
        };
        row("get", {u"get"_s, u"--help"_s}, u"movrel-cli get URL"_s, u"--to DIR"_s, u"movrel-cli zip list"_s);
        // Help has to win even when the command line is otherwise complete; this row also covers
        // the short form -h.
        row("get with a URL", {u"get"_s, u"http://127.0.0.1:9/"_s, u"-h"_s}, u"movrel-cli get URL"_s,
            u"--resources"_s, u"movrel-cli tasks"_s);
        // The text that must be absent is an option of get here, not a synopsis.
        row("run", {u"run"_s, u"--help"_s}, u"movrel-cli run TASK"_s, u"--mode restart"_s, u"--to DIR"_s);
        row("tasks", {u"tasks"_s, u"--help"_s}, u"movrel-cli tasks"_s, u"--active"_s, u"movrel-cli get"_s);
        row("schedule", {u"schedule"_s, u"--help"_s}, u"movrel-cli schedule TASK"_s, u"--weekly"_s,
            u"movrel-cli scheduler"_s);
        row("unschedule", {u"unschedule"_s, u"--help"_s}, u"movrel-cli unschedule TASK"_s, u"TASK is"_s,
            u"movrel-cli schedule TASK"_s);
        // TASK is needed in the last text: "movrel-cli schedule" alone is a prefix of "movrel-cli
        // scheduler", so it would be found in this command's own usage.
        row("scheduler", {u"scheduler"_s, u"--help"_s}, u"movrel-cli scheduler"_s, u"--paced"_s,
            u"movrel-cli schedule TASK"_s);
        row("urls", {u"urls"_s, u"--help"_s}, u"movrel-cli urls TASK"_s, u"--state"_s, u"movrel-cli mark"_s);
        row("mark", {u"mark"_s, u"--help"_s}, u"movrel-cli mark TASK"_s, u"--errors"_s, u"movrel-cli urls"_s);
        row("report", {u"report"_s, u"--help"_s}, u"movrel-cli report TASK"_s, u"--open"_s, u"movrel-cli delete"_s);
        row("delete", {u"delete"_s, u"--help"_s}, u"movrel-cli delete TASK"_s, u"--yes"_s, u"movrel-cli rename"_s);
        row("rename", {u"rename"_s, u"--help"_s}, u"movrel-cli rename TASK NEWNAME"_s, u"TASK is"_s,
            u"movrel-cli delete"_s);
        row("copy-url", {u"copy-url"_s, u"--help"_s}, u"movrel-cli copy-url TASK"_s, u"--local"_s,
            u"movrel-cli rename"_s);
        // Without a subcommand the usage covers the whole zip family, from list to fix; the rows
        // below expect the help of one subcommand only.
        row("zip", {u"zip"_s, u"--help"_s}, u"movrel-cli zip list"_s, u"movrel-cli zip fix"_s, u"movrel-cli get"_s);
        row("zip list", {u"zip"_s, u"list"_s, u"--help"_s}, u"movrel-cli zip list ARCHIVE"_s, u"totals"_s,
            u"movrel-cli zip add"_s);
        // The archive name is only an argument standing before --help; the test creates no such
        // file.
        row("zip add", {u"zip"_s, u"add"_s, u"x.zip"_s, u"--help"_s}, u"movrel-cli zip add ARCHIVE"_s,
            u"--recurse"_s, u"movrel-cli zip list"_s);
        row("zip extract", {u"zip"_s, u"extract"_s, u"--help"_s}, u"movrel-cli zip extract ARCHIVE"_s,
            u"--overwrite"_s, u"movrel-cli zip delete"_s);
        row("zip delete", {u"zip"_s, u"delete"_s, u"--help"_s}, u"movrel-cli zip delete ARCHIVE"_s, u"folder"_s,
            u"movrel-cli zip rename"_s);
        row("zip rename", {u"zip"_s, u"rename"_s, u"--help"_s}, u"movrel-cli zip rename ARCHIVE"_s, u"NEWNAME"_s,
            u"movrel-cli zip fix"_s);
        row("zip fix", {u"zip"_s, u"fix"_s, u"--help"_s}, u"movrel-cli zip fix ARCHIVE"_s, u"zip exits"_s,
            u"movrel-cli zip rename"_s);
    }
    void commandHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, synopsis);
        QFETCH(QString, mentions);
        QFETCH(QString, notShown);
        Cli cli;
        const CliResult r = cli.run(args);
        // A run that crashes, or is killed after the harness's 120 s limit, reports -1 and stops
        // here.
        QCOMPARE(r.exitCode, 0);
        // The usage must be the very first output, for example "Usage:", a line break, two spaces,
        // then "movrel-cli get URL".
        QVERIFY2(r.out.startsWith(u"Usage:\n  "_s + synopsis), qPrintable(r.out));
        QVERIFY2(r.out.contains(mentions), qPrintable(r.out));
        QVERIFY2(!r.out.contains(notShown), qPrintable(r.out));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // Asking for help touches no file of the home.
        QVERIFY(QDir(cli.home.path()).isEmpty());
    }

    void noSuchTask_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each row supplies the command's other arguments as well, such as --yes for delete, so
        // that the missing task is what gets reported. The command word doubles as the row's name,
        // which works because no command appears twice.
        for (const QStringList &args : {QStringList{u"urls"_s, u"nothere"_s},
                                        QStringList{u"mark"_s, u"nothere"_s, u"download"_s, u"--all"_s},
                                        QStringList{u"report"_s, u"nothere"_s},
                                        QStringList{u"delete"_s, u"nothere"_s, u"--yes"_s},
                                        QStringList{u"rename"_s, u"nothere"_s, u"other"_s},
                                        QStringList{u"copy-url"_s, u"nothere"_s},
                                        QStringList{u"schedule"_s, u"nothere"_s, u"--daily"_s, u"10:00:00"_s},
                                        QStringList{u"unschedule"_s, u"nothere"_s},
                                        QStringList{u"run"_s, u"nothere"_s, u"--mode"_s, u"resume"_s}})
            QTest::newRow(qPrintable(args.first())) << args;
    }
    void noSuchTask()
    {
        QFETCH(QStringList, args);
        Cli cli;
        const CliResult r = cli.run(args);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(u"no such task"_s), qPrintable(r.err));
    }

    void unknownCommandStillRefused()
    {
        Cli cli;
        // Adding --help must not turn an unknown command into a successful help request.
        const CliResult r = cli.run({u"fetch"_s, u"--help"_s});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(u"unknown command: fetch"_s), qPrintable(r.err));
    }
};

// Builds a main() around QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_clihelp.moc"
