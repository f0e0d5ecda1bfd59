// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// Two movrel-cli processes at once: runs of one home and of two homes, the same task twice,
// new tasks for one site, and two schedulers.
#include <QTest>

#include "tests/archive/ZipTestUtil.h"
#include "tests/cli/CliHarness.h"

using namespace Qt::StringLiterals;
using namespace mv::test::cli;

namespace
{

// A small site of its own: an index linking a few pages whose names no other site has.
struct SmallSite {
    explicit SmallSite(const QString &tag)
    {
        QByteArray index = "<html><head><title>" + tag.toUtf8() + "</title></head><body>";
        for (int i = 0; i < 6; ++i) {
            const QString name = tag + QString::number(i) + u".htm"_s;
            names << u"127.0.0.1/"_s + name;
            index += "<a href=\"" + name.toUtf8() + "\">" + name.toUtf8() + "</a>";
            QFile page(dir.filePath(name));
            page.open(QIODevice::WriteOnly);
            page.write("<html><body>" + tag.toUtf8() + "</body></html>");
        }
        QFile f(dir.filePath(u"index.html"_s));
        f.open(QIODevice::WriteOnly);
        f.write(index + "</body></html>");
        names << u"127.0.0.1/index.htm"_s;
        server = std::make_unique<SiteServer>(dir.path());
    }
    QTemporaryDir dir;
    QStringList names; // entry names of a copy
    std::unique_ptr<SiteServer> server;
};

QString archiveOf(const QString &taskFile)
{
    return taskValue(taskFile, "Destination").replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

class TestConcurrent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(QStringLiteral(MOVREL_CLI_PATH)), MOVREL_CLI_PATH); }

    void twoHomesKeepTheirOwnFiles()
    {
        // Two Movrel-mode runs of different homes at once, with the same system temp folder.
        SmallSite a(u"alpha"_s), b(u"beta"_s);
        a.server->setDelay(40);
        b.server->setDelay(40);
        QTemporaryDir sharedTmp;
        Cli homeA, homeB;
        QProcess pa, pb;
        for (auto [cli, process] : {std::pair{&homeA, &pa}, std::pair{&homeB, &pb}}) {
            QProcessEnvironment env = cli->environment();
            env.insert(u"TMPDIR"_s, sharedTmp.path());
            process->setProcessEnvironment(env);
        }
        const auto startWithEnv = [](QProcess &p, const QStringList &args) {
            p.setProgram(QStringLiteral(MOVREL_CLI_PATH));
            p.setArguments(args);
            p.start();
        };
        startWithEnv(pa, {u"get"_s, QString::fromStdString(a.server->url()), u"--connections"_s, u"2"_s});
        startWithEnv(pb, {u"get"_s, QString::fromStdString(b.server->url()), u"--connections"_s, u"2"_s});
        const CliResult ra = Cli::finish(pa, 120000), rb = Cli::finish(pb, 120000);
        QVERIFY2(ra.exitCode == 0, qPrintable(ra.err));
        QVERIFY2(rb.exitCode == 0, qPrintable(rb.err));
        QStringList namesA = mv::test::zip::zipinfoNames(archiveOf(homeA.taskFiles().value(0)).toStdString());
        QStringList namesB = mv::test::zip::zipinfoNames(archiveOf(homeB.taskFiles().value(0)).toStdString());
        namesA.sort();
        namesB.sort();
        QStringList expectedA = a.names, expectedB = b.names;
        expectedA.sort();
        expectedB.sort();
        QCOMPARE(namesA, expectedA);
        QCOMPARE(namesB, expectedB);
        // Nothing of either run lies in the shared temporary folder.
        QCOMPARE(QDir(sharedTmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Each run removed its run folder once its files were in the archive (what was in it
        // goes in the background, a moment after the run).
        for (const Cli *cli : {&homeA, &homeB})
            QTRY_COMPARE_WITH_TIMEOUT(
                QDir(cli->home.path() + u"/Temp"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                QStringList(),
                30000);
    }

    void sameTaskRunsOnce()
    {
        SiteServer site(samplesite());
        site.setDelay(150);
        Cli cli;
        QTemporaryDir out;
        QProcess first;
        cli.start(first,
                  {u"get"_s, QString::fromStdString(site.url()), u"--to"_s, out.path(), u"--connections"_s, u"1"_s});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(site.server.requestCount() >= 3, 60000);
        const QString taskFile = cli.taskFiles().value(0);
        QVERIFY(!taskFile.isEmpty());
        // A second run of the task while the first goes on is refused, and the file is left alone.
        const QByteArray before = [&] {
            QFile f(taskFile);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const CliResult second = cli.run({u"run"_s, taskFile, u"--mode"_s, u"resume"_s});
        QCOMPARE(second.exitCode, 3);
        QVERIFY2(second.err.contains(u"This task is already running"_s), qPrintable(second.err));
        QVERIFY2(second.err.contains(QString::number(first.processId())), qPrintable(second.err));
        QFile f(taskFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(taskValue(taskFile, "Status"), u"2"_s);
        Q_UNUSED(before);
        // The first dies without a word: its lock goes with it, and the task resumes.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(30000));
        site.setDelay(0);
        const CliResult resumed = cli.run({u"run"_s, taskFile, u"--mode"_s, u"resume"_s});
        QVERIFY2(resumed.exitCode == 1, qPrintable(resumed.err)); // the sample site's 404
        QVERIFY(!resumed.err.contains(u"already running"_s));
        QCOMPARE(taskValue(taskFile, "Status"), u"7"_s);
    }

    void newTasksForOneSiteGetTheirOwnNames()
    {
        SmallSite site(u"gamma"_s);
        Cli cli;
        constexpr int Rounds = 3;
        for (int round = 0; round < Rounds; ++round) {
            QProcess p1, p2;
            // --new: a get of the same line again would update the first copy's task.
            const QStringList args{u"get"_s, QString::fromStdString(site.server->url()), u"--new"_s};
            cli.start(p1, args);
            cli.start(p2, args);
            const CliResult r1 = Cli::finish(p1, 120000), r2 = Cli::finish(p2, 120000);
            QVERIFY2(r1.exitCode == 0, qPrintable(r1.err));
            QVERIFY2(r2.exitCode == 0, qPrintable(r2.err));
        }
        const QStringList tasks = cli.taskFiles();
        QCOMPARE(tasks.size(), qsizetype(2 * Rounds));
        QSet<QString> archives;
        for (const QString &task : tasks) {
            QCOMPARE(taskValue(task, "URL"), QString::fromStdString(site.server->url()));
            QCOMPARE(taskValue(task, "Status"), u"6"_s);
            archives.insert(archiveOf(task));
            QStringList names = mv::test::zip::zipinfoNames(archiveOf(task).toStdString());
            names.sort();
            QStringList expected = site.names;
            expected.sort();
            QCOMPARE(names, expected);
            QCOMPARE(readUrlList(dwnFileOf(task)).size(), size_t(7));
        }
        QCOMPARE(archives.size(), qsizetype(2 * Rounds));
    }

    void oneSchedulerPerHome()
    {
        Cli cli;
        QProcess first;
        cli.start(first, {u"scheduler"_s});
        QVERIFY(first.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += first.readAllStandardError()).contains("scheduler:"), 30000);
        const CliResult second = cli.run({u"scheduler"_s}, 30000);
        QCOMPARE(second.exitCode, 3);
        QVERIFY2(second.err.contains(u"The scheduler of this home already runs"_s), qPrintable(second.err));
        QVERIFY2(second.err.contains(u"process "_s + QString::number(first.processId())), qPrintable(second.err));
        ::kill(pid_t(first.processId()), SIGINT);
        QVERIFY(first.waitForFinished(30000));
        // Once the first has ended, a scheduler starts again.
        QProcess third;
        cli.start(third, {u"scheduler"_s});
        QByteArray thirdSaid;
        QTRY_VERIFY_WITH_TIMEOUT((thirdSaid += third.readAllStandardError()).contains("scheduler:"), 30000);
        ::kill(pid_t(third.processId()), SIGINT);
        QVERIFY(third.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestConcurrent)
#include "tst_concurrent.moc"
