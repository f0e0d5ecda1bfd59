// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "archive/MVZipComponent.h"
#include "archive/MVZipTexts.h"
#include "core/TMVApp.h"
#include "tests/archive/ZipTestSite.h"
#include "tests/archive/ZipTestUtil.h"
#include "tests/fixtures/TestHome.h"

using namespace mv::test::zip;

namespace
{

// The movrel-cli built beside the tests.
QString cliPath()
{
    // The path is built from the test binary's own folder, one level up, so it doesn't depend on
    // the folder the tests are started from. initTestCase checks that the result can be run.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
        .absoluteFilePath(QStringLiteral("movrel-cli"));
}

} // namespace

// movrel-cli: "get" copies into an archive by default, and the "zip" subcommands manage archives.
class TestZipCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home; // the program's MOVREL_HOME
    // The tests share this folder, so each names its own output: the reference trees are "tree"
    // and "tree2", the unpacked archives "unzipped" and "unkilled". Relative arguments such as
    // files/a.txt resolve here in the program, and work() gives the absolute path of the same
    // place.
    QTemporaryDir m_work; // the current folder of its runs

    // Runs the program to its end and returns its exit code and its text. The changed environment
    // goes to the child process alone, so the test's own MOVREL_HOME stays as it is.
    // killedRunResumesIntoAWholeArchive can't use this for its first run, because it has to act
    // while the program is still running.
    ToolResult cli(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MOVREL_HOME"), m_home.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_work.path());
        p.start(cliPath(), args);
        ToolResult r;
        // The wait also fails when the program could not be started. The process is killed and
        // waited for before it goes out of scope, and the caller gets a ToolResult nothing was
        // stored in.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // QProcess gives a meaningful exit code only after a normal exit. A crash becomes -1,
        // which can't be taken for the 0, 1, 2 or 3 that the tests expect.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Standard error is put after standard output, whatever order the lines were written in,
        // so the tests search for a text and not for its position between the two streams.
        r.output = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Without an argument the result is the folder itself with a slash at its end.
    std::string work(const std::string &rel = std::string()) const { return m_work.path().toStdString() + "/" + rel; }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so a program that was not built
        // shows up once, with its path, and not as a failure in each test.
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        // The program's Temp folder lies in its home, away from other runs on this machine.
        const QByteArray own = qgetenv("MOVREL_HOME");
        // WriteSetting runs in this process, so the variable points at the program's home just for
        // that call and then gets its old value back. cli() passes the same home to the child,
        // which is how the program comes to read this setting.
        qputenv("MOVREL_HOME", m_home.path().toUtf8());
        WriteSetting(SettingsKey, "Temp Folder", m_home.path().toStdString() + "/temp/");
        qputenv("MOVREL_HOME", own);
    }

    void getWithoutFolderCopiesIntoAnArchive()
    {
        SiteServer site;
        // With --to the site is copied into a plain folder. That tree is the reference for the
        // archive made next from the same server.
        const ToolResult tree = cli({QStringLiteral("get"), q(site.url()), QStringLiteral("--to"), q(work("tree"))});
        QCOMPARE(tree.exitCode, 1); // missing.htm fails
        // Without --to the copy goes into an archive below Downloads. The exit code is 1 here too,
        // for the same missing page, so a failed link does not stop the archive from being
        // completed.
        const ToolResult r =
            cli({QStringLiteral("get"), q(site.url()), QStringLiteral("--name"), QStringLiteral("zipped")});
        QCOMPARE(r.exitCode, 1);
        // Named after the start page's title once complete.
        const std::string archive = m_home.path().toStdString() + "/Downloads/Movrel sample site.zip";
        // The task is called "zipped", yet the printed destination must carry the page title. The
        // program has to report the path after the renaming, not the one it began with.
        QVERIFY2(r.output.contains(QStringLiteral("Destination: ") + q(archive)), qPrintable(r.output));
        QVERIFY(unzipTestPasses(archive));
        // Info-ZIP's unzip does the unpacking, so the comparison with the plain copy doesn't rest
        // on this project's own reader.
        QCOMPARE(runTool(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), q(archive), QStringLiteral("-d"), q(work("unzipped"))})
                     .exitCode,
                 0);
        QCOMPARE(treeOf(work("unzipped")), treeOf(work("tree")));
        const ToolResult listed = cli({QStringLiteral("zip"), QStringLiteral("list"), q(archive)});
        QCOMPARE(listed.exitCode, 0);
        // The host folder in the entry name has no port, although the test server is reached
        // through one. The page's title follows the name in parentheses.
        QVERIFY2(listed.output.contains(QStringLiteral("127.0.0.1/index.htm   (Movrel sample site)")),
                 qPrintable(listed.output));
        // The task ran in Movrel mode and runs again from its file.
        const ToolResult again =
            cli({QStringLiteral("run"), QStringLiteral("zipped"), QStringLiteral("--mode"), QStringLiteral("restart")});
        // The restart meets the same missing page, hence 1 again. The archive at the same path
        // must still be whole after being written a second time.
        QCOMPARE(again.exitCode, 1);
        QVERIFY(unzipTestPasses(archive));
    }

    void killedRunResumesIntoAWholeArchive()
    {
        SiteServer site;
        const ToolResult tree = cli({QStringLiteral("get"), q(site.url()), QStringLiteral("--to"), q(work("tree2"))});
        QCOMPARE(tree.exitCode, 1);
        // Slowed answers and a single connection stretch the run, so that it is still busy when
        // the archive passes the size waited for below.
        site.setDelay(100);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MOVREL_HOME"), m_home.path());
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(m_work.path());
        run.start(cliPath(),
                  {QStringLiteral("get"),
                   q(site.url()),
                   QStringLiteral("--name"),
                   QStringLiteral("killed"),
                   QStringLiteral("--connections"),
                   QStringLiteral("1")});
        // Without this check a program that failed to start would show up a minute later, as a
        // timeout on the archive's size.
        QVERIFY(run.waitForStarted());
        const std::string archive = m_home.path().toStdString() + "/Downloads/killed.zip";
        // Killed once some files are in its archive, between checkpoints. The next run (a
        // resume, or a restart when no URL list was saved yet) finds the archive without its
        // directory.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(q(archive)).size() > 2000, 60000);
        // On Unix this is SIGKILL, which the program can't catch, so it has no chance to write the
        // archive's directory.
        run.kill();
        QVERIFY(run.waitForFinished(10000));
        TMVZipComponent probe;
        probe.ZipFileName = archive;
        // This proves the kill came at a useful moment. Had the run just finished or made a
        // checkpoint, the archive would be whole and the rest of the test would show nothing about
        // recovery.
        QCOMPARE(probe.Check(), mv::zipcode::Corrupted);
        site.setDelay(0);
        // The task is found by its name, and no mode is given, so the program itself chooses how
        // to go on from what the killed run left.
        const ToolResult resumed = cli({QStringLiteral("run"), QStringLiteral("killed")});
        QVERIFY2(resumed.exitCode == 1, qPrintable(resumed.output));
        const int at = resumed.output.indexOf(QStringLiteral("Destination: "));
        QVERIFY(at >= 0);
        // "Destination: " is 13 characters long, so the path starts at at + 13 and ends at the
        // line break. It is read from the output because the archive may have been renamed since
        // it was killed.zip.
        const QString destination = resumed.output.mid(at + 13).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(destination.endsWith(QStringLiteral(".zip")), qPrintable(destination));
        QVERIFY(unzipTestPasses(destination.toStdString()));
        QCOMPARE(runTool(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), destination, QStringLiteral("-d"), q(work("unkilled"))})
                     .exitCode,
                 0);
        // Files saved before the kill and files fetched after it must together give the same tree
        // as a run that was never interrupted.
        QCOMPARE(treeOf(work("unkilled")), treeOf(work("tree2")));
    }

    void zipCommandsManageArchives()
    {
        // The three files hold 3000, 29 and 2000 bytes, 5029 together, which the total of the
        // listing is checked against further down.
        writeFile(work("files/a.txt"), QByteArray(3000, 'a'));
        writeFile(work("files/b.htm"), "<html><title>B</title></html>");
        writeFile(work("files/deep/c.gif"), noise(2000, 9));
        const QString archive = q(work("made.zip"));
        // The names are relative to the program's working folder, and --paths keeps the files/
        // part in the entry names.
        ToolResult r = cli({QStringLiteral("zip"),
                            QStringLiteral("add"),
                            archive,
                            QStringLiteral("files/a.txt"),
                            QStringLiteral("files/b.htm"),
                            QStringLiteral("--paths")});
        QCOMPARE(r.exitCode, 0);
        // This add goes into an archive that already exists, so it must keep the two entries there
        // and put c.gif after them. The folder is entered because of --recurse.
        r = cli({QStringLiteral("zip"),
                 QStringLiteral("add"),
                 archive,
                 QStringLiteral("files/deep"),
                 QStringLiteral("--recurse"),
                 QStringLiteral("--paths"),
                 QStringLiteral("--level"),
                 QStringLiteral("0")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(zipinfoNames(archive.toStdString()),
                 (QStringList{QStringLiteral("files/a.txt"),
                              QStringLiteral("files/b.htm"),
                              QStringLiteral("files/deep/c.gif")}));
        // Each file an add leaves out is named, with the reason.
        r = cli({QStringLiteral("zip"),
                 QStringLiteral("add"),
                 archive,
                 QStringLiteral("files/missing.txt"),
                 QStringLiteral("files/deep"),
                 QStringLiteral("--paths")});
        // Leaving out even one file turns the exit code to 1. The folder is refused here because
        // --recurse is absent, and the listing that follows still shows three entries.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.output.contains(QStringLiteral("skipped files/missing.txt: no such file")), qPrintable(r.output));
        QVERIFY2(r.output.contains(QStringLiteral("skipped files/deep: a folder")), qPrintable(r.output));
        r = cli({QStringLiteral("zip"), QStringLiteral("list"), archive});
        QCOMPARE(r.exitCode, 0);
        // Just the first digit of the total 5029 is compared, so the test holds with or without a
        // thousands separator.
        QVERIFY2(r.output.contains(QStringLiteral("Total: 3 files  5")), qPrintable(r.output));
        QVERIFY(r.output.contains(QStringLiteral("files/deep/c.gif")));

        // Extract: existing files are kept unless --overwrite.
        r = cli({QStringLiteral("zip"),
                 QStringLiteral("extract"),
                 archive,
                 QStringLiteral("out"),
                 QStringLiteral("--paths")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(treeOf(work("out/files")), treeOf(work("files")));
        // The changed text tells a kept file from one that was extracted again, since the archive
        // still holds 3000 letters.
        writeFile(work("out/files/a.txt"), "changed");
        r = cli({QStringLiteral("zip"),
                 QStringLiteral("extract"),
                 archive,
                 QStringLiteral("out"),
                 QStringLiteral("files/a.txt"),
                 QStringLiteral("--paths")});
        QCOMPARE(readFile(work("out/files/a.txt")), QByteArray("changed"));
        r = cli({QStringLiteral("zip"),
                 QStringLiteral("extract"),
                 archive,
                 QStringLiteral("out"),
                 QStringLiteral("files/a.txt"),
                 QStringLiteral("--paths"),
                 QStringLiteral("--overwrite")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(work("out/files/a.txt")), QByteArray(3000, 'a'));
        // The mask has no folder part and still matches files/deep/c.gif. With --flat the entry
        // loses its folders and lands directly in flat.
        r = cli({QStringLiteral("zip"),
                 QStringLiteral("extract"),
                 archive,
                 QStringLiteral("flat"),
                 QStringLiteral("*.gif"),
                 QStringLiteral("--flat")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(q(work("flat/c.gif"))));
        // Without an option, extract keeps the entries' folders, as unzip does.
        r = cli({QStringLiteral("zip"), QStringLiteral("extract"), archive, QStringLiteral("tree")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(treeOf(work("tree/files")), treeOf(work("files")));

        r = cli({QStringLiteral("zip"), QStringLiteral("delete"), archive, QStringLiteral("files/deep/*.*")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(zipinfoNames(archive.toStdString()),
                 (QStringList{QStringLiteral("files/a.txt"), QStringLiteral("files/b.htm")}));
        // A mask that matches no entry gives 1, apart from the 3 used when the archive can't be
        // read or the new name is refused.
        r = cli({QStringLiteral("zip"), QStringLiteral("delete"), archive, QStringLiteral("nothing.here")});
        QCOMPARE(r.exitCode, 1);

        // The question mark is refused before anything is renamed: the archive still has its old
        // name for the valid rename that follows.
        r = cli({QStringLiteral("zip"), QStringLiteral("rename"), archive, QStringLiteral("bad?.zip")});
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.output.contains(QStringLiteral("A file may not contain any of the following characters")));
        r = cli({QStringLiteral("zip"), QStringLiteral("rename"), archive, QStringLiteral("renamed.zip")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFile::exists(q(work("renamed.zip"))));
        QVERIFY(!QFile::exists(archive));
        QVERIFY(unzipTestPasses(work("renamed.zip")));
    }

    // Wrong usage ends with 2, and an archive that is absent or unreadable ends with 3. Each row
    // also names a text that the output must contain, since several causes share one code.
    void zipCommandsRefuseWhatTheyCannotDo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no subcommand") << QStringList{QStringLiteral("zip")} << 2
                                       << QStringLiteral("usage: movrel-cli zip");
        QTest::newRow("unknown subcommand")
            << QStringList{QStringLiteral("zip"), QStringLiteral("shrink"), QStringLiteral("x.zip")} << 2
            << QStringLiteral("usage: movrel-cli zip");
        QTest::newRow("bad level") << QStringList{QStringLiteral("zip"),
                                                  QStringLiteral("add"),
                                                  QStringLiteral("x.zip"),
                                                  QStringLiteral("a"),
                                                  QStringLiteral("--level"),
                                                  QStringLiteral("12")}
                                   << 2 << QStringLiteral("--level");
        QTest::newRow("missing archive") << QStringList{QStringLiteral("zip"),
                                                        QStringLiteral("list"),
                                                        QStringLiteral("none.zip")}
                                         << 3 << QString::fromUtf8(mv::texts::ZipNotFound);
        QTest::newRow("not an archive") << QStringList{QStringLiteral("zip"),
                                                       QStringLiteral("list"),
                                                       QStringLiteral("text.zip")}
                                        << 3 << QString::fromUtf8(mv::texts::ZipCorrupted);
        // The file is both the target and the file to add. A program that took an unreadable
        // target for a new archive would overwrite it, which the last check of the test would
        // catch.
        QTest::newRow("add to what is no archive") << QStringList{QStringLiteral("zip"),
                                                                  QStringLiteral("add"),
                                                                  QStringLiteral("text.zip"),
                                                                  QStringLiteral("text.zip")}
                                                   << 3 << QString::fromUtf8(mv::texts::ZipCorrupted);
    }
    void zipCommandsRefuseWhatTheyCannotDo()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The file is written anew for each row, so a row that damaged it can't affect the next
        // one.
        writeFile(work("text.zip"), "plain text");
        const ToolResult r = cli(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.output.contains(message), qPrintable(r.output));
        QCOMPARE(readFile(work("text.zip")), QByteArray("plain text"));
    }

    void fixRepairsADamagedArchive()
    {
        writeRawArchive(work("broken.zip"), {{"one.htm", "one"}, {"two/three.gif", noise(500, 2)}});
        const QByteArray whole = readFile(work("broken.zip"));
        // The cut is made at the first central directory record. Both entries keep their local
        // headers and data, but the index that readers look for at the end is gone.
        writeFile(work("broken.zip"), whole.left(whole.indexOf(QByteArray("PK\x01\x02", 4))));
        ToolResult r = cli({QStringLiteral("zip"), QStringLiteral("list"), q(work("broken.zip"))});
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.output.contains(QString::fromUtf8(mv::texts::ZipCorrupted)));
        // The entries have to be recovered from their local headers alone, and the repaired file
        // takes the place of the damaged one under the same name. Both entries must be counted
        // afterwards.
        r = cli({QStringLiteral("zip"), QStringLiteral("fix"), q(work("broken.zip"))});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.output.contains(QStringLiteral("Total: 2 files")), qPrintable(r.output));
        QVERIFY(unzipTestPasses(work("broken.zip")));
    }

    void helpNamesTheZipCommands()
    {
        const ToolResult r = cli({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        // Each usage line is checked by itself, and the one that is missing becomes the failure
        // message.
        for (const char *line : {"movrel-cli zip list ARCHIVE",
                                 "movrel-cli zip add ARCHIVE FILE...",
                                 "movrel-cli zip extract ARCHIVE DIR",
                                 "movrel-cli zip delete ARCHIVE ENTRY...",
                                 "movrel-cli zip rename ARCHIVE NEWNAME"})
            QVERIFY2(r.output.contains(QString::fromUtf8(line)), line);
        QVERIFY(!r.output.contains(QStringLiteral("not available yet")));
    }
};

// The class with Q_OBJECT stands in a source file, so the output of moc is included below it.
// Without that include its meta-object would be undefined at link time.
MOVREL_TEST_MAIN(TestZipCli)
#include "tst_zipcli.moc"
