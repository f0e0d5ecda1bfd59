// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "platform/MVUserInterface.h"
#include "tests/fixtures/TestHome.h"
#include "tests/fixtures/TestHttpServer.h"

namespace
{

// A failing QVERIFY returns only from this helper. The test is marked as failed, but its caller
// carries on.
void writeFile(const std::string &path, const std::string &text)
{
    mv::forceDirectories(mv::extractFilePath(path));
    QVERIFY(mv::writeFileAtomic(path, text).ok());
}

// The built movrel-cli.
QString cliPath()
{
    return QStringLiteral(MOVREL_CLI_PATH);
}

// The code of -1 stands for a program that did not end by itself in time, could not start or
// crashed. No test expects it, so such a run fails the first check of its exit code.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Reads the task from disk each time, so the tests see what the program, a process of its own, has
// written. FileName has to be set first, as it tells Load where to read.
std::unique_ptr<TMVTask> loaded(const std::string &path)
{
    auto t = std::make_unique<TMVTask>();
    t->FileName = path;
    t->Load();
    return t;
}

QStringList sl(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Empty parts are dropped, so the newline at the end of the output adds no row. The row counts in
// the tests rely on this.
QStringList lines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// movrel-cli's task-list subcommands, run as the program they are, on this test's home.
class TestCliTasks : public QObject
{
    Q_OBJECT

    std::unique_ptr<mv::test::TestHttpServer> m_server;
    // SetUI is given the address of this member, so cleanupTestCase clears it again before the
    // object goes.
    ConsoleUserInterface m_ui{nullptr, false};

    // The program works on the same home as the test, so each sees the other's task files and
    // settings. XDG_DATA_HOME keeps deleted tasks in a trash inside that home, and the C locale
    // keeps messages from depending on the machine.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = QString::fromStdString(mv::test::home().path());
        env.insert(QStringLiteral("MOVREL_HOME"), home);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("data"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        return env;
    }

    Run cli(std::initializer_list<const char *> args) const { return cli(sl(args)); }
    // Starts the program, waits for its end and only then collects the output. If it can't start
    // or runs too long, the Run goes back with empty texts and the code -1.
    Run cli(const QStringList &args, int timeoutMs = 120000) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(cliPath(), args);
        p.closeWriteChannel(); // no terminal: questions get the safe answer
        Run r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // exitCode() means nothing after a crash, so a crash is reported as -1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Saves a task straight to its file, without the program, under the place that the commands
    // call "category/name". The schedule is stored as the text given. A task that can't be saved
    // ends the whole run, since the test would have nothing to work on.
    std::string
    writeTask(const std::string &category, const std::string &name, TaskStatus status, const std::string &schedule)
    {
        TMVTask t;
        t.Name = name;
        t.FileName = App().TasksFolder + category + "/" + name + ".mvt";
        t.URL = m_server->url("/index.htm");
        t.IntranetMode = true;
        // Each task gets a folder of its own, so the output of one does not mix with that of
        // another.
        t.Destination = mv::test::home().path() + "out-" + name + "/";
        t.Profile.Name = "Custom";
        t.Profile.PageLocation = 1;
        t.Profile.ResourceLocation = 2;
        t.Profile.Depth = -1;
        t.Status = status;
        t.Schedule = schedule;
        if (!t.Save())
            qFatal("cannot write %s", t.FileName.c_str());
        return t.FileName;
    }

private slots:
    void initTestCase()
    {
        m_ui.setQuiet(true);
        SetUI(&m_ui);
        // Without this check a missing program would show up only as a code of -1 in every test.
        QVERIFY2(QFileInfo::exists(cliPath()), qPrintable(cliPath()));
        QVERIFY(mv::forceDirectories(mv::test::home().path() + "data"));
        // Of the three targets that the start page names, gone.htm is never written. It is the one
        // error that the later tests count, mark and report.
        const std::string site = mv::test::home().path() + "www/";
        writeFile(site + "index.htm",
                  "<html><head><title>Home</title></head><body><a href=\"a.htm\">A</a><img src=\"logo.gif\">"
                  "<a href=\"gone.htm\">gone</a></body></html>");
        writeFile(site + "a.htm", "<html><body><a href=\"index.htm\">home</a></body></html>");
        writeFile(site + "logo.gif", "GIF89a-logo");
        m_server = std::make_unique<mv::test::TestHttpServer>();
        m_server->serveFolder("/", site);
    }
    void cleanupTestCase()
    {
        m_server.reset();
        SetUI(nullptr);
    }

    // Runs the scheduler as a real process and compares both its log and the saved tasks. There is
    // no init() to renew the home, so the tests share it: a task left scheduled by an earlier test
    // would join the log and the active list here.
    void schedulerRunsRecurringAndNowTasks()
    {
        const std::string every = writeTask("General", "every", TaskStatus::Scheduled, "Every 0 hours, 1 mins");
        const std::string now = writeTask("Other", "now", TaskStatus::Scheduled, "Now");
        // This task has no schedule. It must not appear in the log and must never have run.
        const std::string idle = writeTask("Other", "idle", TaskStatus::Unscheduled, "");
        QProcess scheduler;
        scheduler.setProcessEnvironment(environment());
        QString out;
        // The output is collected as it arrives, while the wait below runs the event loop. The
        // connection is made before the start, so no line is missed.
        connect(&scheduler, &QProcess::readyReadStandardOutput, this, [&] {
            out += QString::fromUtf8(scheduler.readAllStandardOutput());
        });
        scheduler.start(cliPath(), sl({"scheduler"}));
        QVERIFY(scheduler.waitForStarted(10000));
        // The recurring task runs at once, the "Now" task after it, and the recurring one again
        // a minute after its first run ended.
        QTRY_VERIFY_WITH_TIMEOUT(out.count(QStringLiteral(" completed General/every")) >= 2, 150000);
        // On Unix this sends SIGTERM, and the scheduler has to take it as a request to end
        // normally: the checks below want it gone within 30 seconds with code 0.
        scheduler.terminate();
        QVERIFY(scheduler.waitForFinished(30000));
        QCOMPARE(scheduler.exitCode(), 0);

        QStringList log;
        QStringList stamps;
        // Captures the date and time, the verb and the task. The last part takes everything up to
        // a blank, so the colon behind a completed task's name is kept and stands in the expected
        // list too.
        static const QRegularExpression entry(QStringLiteral("^(\\S+ \\S+) (started|completed|stopped) (\\S+)"));
        for (const QString &line : lines(out))
            if (const auto m = entry.match(line); m.hasMatch()) {
                log << m.captured(2) + QLatin1Char(' ') + m.captured(3);
                stamps << m.captured(1);
            }
        // The whole sequence is compared, so an extra start, a "stopped" or a run of the idle task
        // would fail as well.
        QCOMPARE(log,
                 (sl({"started General/every",
                      "completed General/every:",
                      "started Other/now",
                      "completed Other/now:",
                      "started General/every",
                      "completed General/every:"})));
        // A minute from the end of the first run to the start of the second.
        const auto at = [&](int i) { return QDateTime::fromString(stamps[i], QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
        // Entry 1 is the end of the first run and entry 4 the start of the second, as in the list
        // above. The limit of 59 leaves one second for stamps that hold only whole seconds.
        QVERIFY(at(1).secsTo(at(4)) >= 59);
        QVERIFY(out.contains(QStringLiteral("Movrel Task Completed.")));

        const auto e = loaded(every);
        QCOMPARE(int(e->Status), int(TaskStatus::Scheduled));
        QCOMPARE(e->Schedule, std::string("Every 0 hours, 1 mins"));
        // A minute from the run's end; the file holds whole seconds.
        const double ahead = (e->NextRun.Value - e->LastRun.Value) * 86400.0;
        // The times are numbers of days, so a difference times 86400 gives seconds: one minute is
        // 1/1440 of a day and comes out as 60. The lower limit allows for rounding, the upper one
        // rules out a second interval.
        QVERIFY2(ahead > 59.5 && ahead < 120.0, std::to_string(ahead).c_str());
        QCOMPARE(e->PagesSaved, int64_t(3));
        QCOMPARE(e->PageErrors, int64_t(1));
        QCOMPARE(e->ResourcesSaved, int64_t(1));
        const auto n = loaded(now);
        // A task set to "Now" runs once: its schedule and next run are emptied, so a later
        // scheduler has no reason to start it again.
        QCOMPARE(int(n->Status), int(TaskStatus::TaskComplete));
        QCOMPARE(n->Schedule, std::string());
        QVERIFY(n->NextRun.IsZero());
        QCOMPARE(n->PagesSaved, int64_t(3));
        QCOMPARE(int(loaded(idle)->Status), int(TaskStatus::Unscheduled));
        QVERIFY(loaded(idle)->LastRun.IsZero());
        ResetApp();
        // Only the recurring task is still active; the "Now" task is complete and the idle one was
        // never scheduled.
        QCOMPARE(App().LoadActiveTaskPaths(), std::vector<std::string>{every});
    }

    void scheduleCommands_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("nextRun"); // a pattern of the "Next Run" value
        // A time in the past is accepted and stored as given. The schedule text names the month,
        // while "Next Run" puts the month before the day.
        QTest::newRow("at") << sl({"--at", "2020-01-02 03:04"}) << 0 << "Once at 2 Jan 2020  03:04:00"
                            << "01/02/20 03:04:00";
        // Each number is cut to its own limit: 30 hours become 23 and 75 minutes become 59. The
        // extra minutes are not carried over into hours.
        QTest::newRow("every, corrected") << sl({"--every", "30", "75"}) << 0 << "Every 23 hours, 59 mins"
                                          << ".*";
        // The date depends on the day of the test, so the pattern fixes only the time.
        QTest::newRow("daily") << sl({"--daily", "09:30:00"}) << 0 << "Daily at 09:30:00"
                               << "\\d\\d/\\d\\d/\\d\\d 09:30:00";
        // The names of the days are read in either case and are written in the order of the week,
        // whatever order they were given in.
        QTest::newRow("weekly") << sl({"--weekly", "sun,Mon", "08:00:00"}) << 0 << "Weekly every Mon, Sun at 08:00:00"
                                << "\\d\\d/\\d\\d/\\d\\d 08:00:00";
        // One unknown day refuses the whole command; Monday alone is not scheduled.
        QTest::newRow("weekly, no such day") << sl({"--weekly", "Mon,Fun", "08:00:00"}) << 2 << ""
                                             << "";
        QTest::newRow("every, no count") << sl({"--every", "1", "x"}) << 2 << ""
                                         << "";
        // It would run the task back to back.
        QTest::newRow("every, no interval") << sl({"--every", "0", "0"}) << 2 << ""
                                            << "";
        QTest::newRow("two kinds") << sl({"--daily", "09:00:00", "--every", "1", "1"}) << 2 << ""
                                   << "";
        QTest::newRow("no kind") << sl({}) << 2 << ""
                                 << "";
    }
    void scheduleCommands()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, schedule);
        QFETCH(QString, nextRun);
        // Written anew for every row, so what the row before did to this task does not matter.
        const std::string path = writeTask("Sched", "site", TaskStatus::Unscheduled, "");
        const Run r = cli(sl({"schedule", "Sched/site"}) + options);
        QCOMPARE(r.exitCode, exitCode);
        const auto t = loaded(path);
        // A refused command must leave the task file as it was and say why on the error stream.
        // There is nothing to unschedule then, so the row ends here.
        if (exitCode != 0) {
            QCOMPARE(int(t->Status), int(TaskStatus::Unscheduled));
            QVERIFY(!r.err.isEmpty());
            return;
        }
        QCOMPARE(int(t->Status), int(TaskStatus::Scheduled));
        QCOMPARE(QString::fromStdString(t->Schedule), schedule);
        // The value is read from the file as text, because its written form is what is being
        // checked here, not just the time it stands for.
        mv::IniFile ini(path);
        const QString next = QString::fromStdString(ini.readString("Task", "Next Run", ""));
        // The anchors make the pattern cover the whole value, so text before or after it fails.
        QVERIFY2(QRegularExpression(QStringLiteral("^") + nextRun + QStringLiteral("$")).match(next).hasMatch(),
                 qPrintable(next));
        QVERIFY(r.out.contains(schedule));

        const Run un = cli({"unschedule", "Sched/site"});
        QCOMPARE(un.exitCode, 0);
        QCOMPARE(int(loaded(path)->Status), int(TaskStatus::Unscheduled));
        QCOMPARE(loaded(path)->Schedule, std::string());
    }

    // One task goes through its life from first run to deletion. Each step builds on the state
    // left by the one before, so the order of the commands matters.
    void listMarkReportAndManageTasks()
    {
        const std::string path = writeTask("Work", "site", TaskStatus::Unscheduled, "");
        // The commands below that say only "site" find the task through this setting; those with
        // "Work/site" name the category themselves.
        WriteSetting(SettingsKey, "Last Category", std::string("Work"));
        const Run run = cli({"run", "site", "--mode", "restart"});
        QCOMPARE(run.exitCode, 1); // one page is missing on the site
        const Run listed = cli({"tasks"});
        QCOMPARE(listed.exitCode, 0);
        const QStringList rows = lines(listed.out);
        // The first row holds the headings, so two rows mean one task. The later counts work the
        // same way, and a size of 1 means an empty list.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0],
                 QStringLiteral("Task Name\tStart Page Title\tStatus\tSchedule\tLast Run\tNext Run\tPages\t"
                                "Resources\tErrors\tStarting URL\tDestination\tDownload Method"));
        // Unlike lines(), this split keeps empty cells. A column without a value, such as the
        // schedule here, must not shift the ones behind it.
        const QStringList cells = rows[1].split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 12);
        QCOMPARE(cells[0], QStringLiteral("site"));
        QCOMPARE(cells[1], QStringLiteral("Home"));
        QCOMPARE(cells[2], QStringLiteral("Task Complete"));
        QCOMPARE(cells[6], QStringLiteral("3/3"));
        QCOMPARE(cells[8], QStringLiteral("1"));
        QCOMPARE(cells[11], QStringLiteral("Custom"));

        const Run errors = cli({"urls", "Work/site", "--state", "error"});
        QCOMPARE(errors.exitCode, 0);
        QCOMPARE(lines(errors.out).size(), 2);
        QVERIFY(lines(errors.out)[1].startsWith(QStringLiteral("error\tError\t")));
        QVERIFY(errors.out.contains(QString::fromStdString(m_server->url("/gone.htm"))));

        // Unknown URLs change nothing; then the failed one is marked for the next run.
        const std::string before = mv::readWholeFile(mv::changeFileExt(path, ".dwn")).value();
        QCOMPARE(cli({"mark", "site", "download", "http://elsewhere.test/"}).exitCode, 2);
        QCOMPARE(mv::readWholeFile(mv::changeFileExt(path, ".dwn")).value(), before);
        const Run marked = cli({"mark", "site", "download", "--errors"});
        QCOMPARE(marked.exitCode, 0);
        QVERIFY(marked.out.contains(QStringLiteral("1 URLs changed")));
        // The marked URL has left the error state and is now found under "None" with its download
        // mark. The error count in the task file has gone down with it.
        QCOMPARE(lines(cli({"urls", "site", "--state", "Error"}).out).size(), 1);
        QCOMPARE(lines(cli({"urls", "site", "--state", "None", "--mark", "download"}).out).size(), 2);
        QCOMPARE(loaded(path)->PageErrors, int64_t(0));
        QCOMPARE(cli({"mark", "site", "update", "--errors"}).exitCode, 2);

        const Run report = cli({"report", "site"});
        QCOMPARE(report.exitCode, 0);
        // The command prints nothing but the path of the report it wrote, so the output can be
        // used as a file name once the newline is trimmed.
        const std::string reportFile = report.out.trimmed().toStdString();
        QVERIFY(mv::endsWith(reportFile, "/site_errors.htm"));
        QVERIFY(mv::readWholeFile(reportFile).value().find("Movrel Error Report") != std::string::npos);

        QCOMPARE(cli({"copy-url", "site"}).out.trimmed(), QString::fromStdString(m_server->url("/index.htm")));
        const QString local = cli({"copy-url", "site", "--local"}).out.trimmed();
        QVERIFY2(QFileInfo(local).isFile(), qPrintable(local));

        QCOMPARE(cli({"rename", "site", "renamed"}).exitCode, 0);
        // A rename has to move the .dwn file along with the .mvt file, or the task would lose what
        // it knows about its URLs.
        const std::string renamed = App().TasksFolder + "Work/renamed.mvt";
        QVERIFY(mv::fileExists(renamed));
        QVERIFY(mv::fileExists(mv::changeFileExt(renamed, ".dwn")));
        QCOMPARE(cli({"rename", "nothing", "x"}).exitCode, 3); // no such task: the command cannot be done

        // Deleting asks: without a terminal and --yes the answer is No.
        QCOMPARE(cli({"delete", "renamed"}).exitCode, 3);
        QVERIFY(mv::fileExists(renamed));
        QCOMPARE(cli({"delete", "renamed", "--yes"}).exitCode, 0);
        QVERIFY(!mv::fileExists(renamed));
        QVERIFY(!mv::fileExists(mv::changeFileExt(renamed, ".dwn")));
        // A deleted task is not erased: it lies in the trash below the XDG_DATA_HOME that
        // environment() sets.
        QVERIFY(QFileInfo::exists(QString::fromStdString(mv::test::home().path() + "data/Trash/files/renamed.mvt")));
        QCOMPARE(lines(cli({"tasks", "Work"}).out).size(), 1);
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        // A category that would lead out of the tasks folder is a bad argument, code 2, while a
        // proper name that doesn't exist gives 3.
        QTest::newRow("tasks, bad category") << sl({"tasks", "../x"});
        QTest::newRow("tasks, both") << sl({"tasks", "General", "--active"});
        QTest::newRow("urls, no task") << sl({"urls"});
        // There is no task "x", yet the expected code is 2 and not 3. The arguments have to be
        // checked before the task is looked for.
        QTest::newRow("urls, bad state") << sl({"urls", "x", "--state", "Sleeping"});
        QTest::newRow("mark, what") << sl({"mark", "x", "paint", "--all"});
        QTest::newRow("unknown option") << sl({"copy-url", "x", "--nope"});
    }
    void tasksOfAMissingCategoryAreRefused()
    {
        // Two categories exist, so the message can be checked for naming those that could have
        // been meant.
        writeTask("Alpha", "one", TaskStatus::Unscheduled, "");
        writeTask("Beta", "two", TaskStatus::Unscheduled, "");
        WriteSetting(SettingsKey, "Last Category", std::string("Alpha"));
        const Run r = cli({"tasks", "Gamma"});
        QCOMPARE(r.exitCode, 3); // as for a task that does not exist
        QVERIFY2(r.err.contains(QStringLiteral("no such category: Gamma")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Alpha")) && r.err.contains(QStringLiteral("Beta")), qPrintable(r.err));
        // Neither a folder nor the last category came of it.
        QVERIFY(!mv::directoryExists(App().TasksFolder + "Gamma"));
        // Had the refused name been stored, later commands with a bare task name would look for it
        // in a category that does not exist.
        QCOMPARE(ReadSetting(SettingsKey, "Last Category", std::string()), std::string("Alpha"));
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        const Run r = cli(args);
        // Code 2 means that the command line was wrong, while 3 is used above for a proper command
        // that could not be done.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.startsWith(QStringLiteral("movrel-cli: ")));
    }
};

MOVREL_TEST_MAIN(TestCliTasks)
#include "tst_clitasks.moc"
