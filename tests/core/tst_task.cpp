// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

#include <QDir>

#include "core/MVClasses.h"
#include "core/MVRunFolders.h"
#include "core/MVStatus.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "platform/MVUserInterface.h"

#include <sys/stat.h>

namespace {

std::string tasksFolder()
{
    return App().TasksFolder;
}

std::string fileText(const std::string &path)
{
    auto r = mv::readWholeFile(path);
    return r ? r.value() : std::string();
}

std::vector<std::string> activeLines()
{
    std::vector<std::string> lines;
    std::string text = fileText(tasksFolder() + "ActiveTasks.lst");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

} // namespace

// The task object and its task file.
class TestTask : public QObject
{
    Q_OBJECT

    ConsoleUserInterface m_ui{nullptr, false};

private slots:
    void initTestCase()
    {
        m_ui.setQuiet(true);
        SetUI(&m_ui);
    }
    void cleanupTestCase() { SetUI(nullptr); }
    void init()
    {
        mv::test::home().renew();
        ResetApp();
        m_ui.messages.clear();
    }

    void nameFallsBackToFileName()
    {
        const std::string path = tasksFolder() + "General/example_com(1).mvt";
        mv::forceDirectories(mv::extractFilePath(path));
        (void)mv::writeFileAtomic(path, "[Task]\r\nURL=http://example.com/\r\n");
        TMVTask task;
        task.FileName = path;
        task.Load();
        QCOMPARE(task.Name, std::string("example_com(1)"));
        QCOMPARE(task.URL, std::string("http://example.com/"));
        QCOMPARE(int(task.Status), 0);
    }

    // Stored names that would lead out of their folder are not taken, and the person is told.
    void unsafeStoredNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent steps") << QStringLiteral("../../../evil");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("empty") << QString();
    }
    void unsafeStoredNamesAreRefused()
    {
        QFETCH(QString, name);
        const std::string path = tasksFolder() + "General/site.mvt";
        mv::forceDirectories(mv::extractFilePath(path));
        (void)mv::writeFileAtomic(path, "[Task]\r\nTask Name=" + name.toStdString() + "\r\n[Profile]\r\nProfile Name="
                                            + name.toStdString() + "\r\n");
        TMVTask task;
        task.FileName = path;
        task.Load();
        QCOMPARE(task.Name, std::string("site"));
        QCOMPARE(task.DwnFile(), tasksFolder() + "General/site.dwn");
        QCOMPARE(task.Profile.Name, std::string());
        QCoreApplication::processEvents(); // the warnings are queued
        const size_t told = name.isEmpty() ? 1 : 2; // an empty profile name is no name, not a bad one
        QCOMPARE(m_ui.messages.size(), told);
        QVERIFY(m_ui.messages[0].text.find("a task name may not hold") != std::string::npos);
        if (told == 2)
            QVERIFY(m_ui.messages[1].text.find("a profile name may not hold") != std::string::npos);
    }

    void activeTasksLinesOutsideTheTasksFolderAreRefused()
    {
        const std::string good = tasksFolder() + "General/good.mvt";
        const std::vector<std::string> bad = {tasksFolder() + "General/../../evil.mvt", "/etc/passwd",
                                              tasksFolder() + "General/./x.mvt", tasksFolder() + "ActiveTasks.lst",
                                              "/elsewhere/Tasks/General/a.mvt"};
        std::string text = good + "\r\n";
        for (const std::string &line : bad)
            text += line + "\r\n";
        mv::forceDirectories(tasksFolder());
        QVERIFY(mv::writeFileAtomic(tasksFolder() + "ActiveTasks.lst", text).ok());
        QCOMPARE(App().LoadActiveTaskPaths(), std::vector<std::string>{good});
        QCOMPARE(App().LoadActiveTaskPaths(), std::vector<std::string>{good});
        QCoreApplication::processEvents();
        QCOMPARE(m_ui.messages.size(), bad.size()); // each told once
        QVERIFY(m_ui.messages[0].text.find("which is no task file of the Tasks folder") != std::string::npos);
    }

    void saveAndLoadEveryKey()
    {
        TMVTask task;
        task.Name = "site";
        task.FileName = tasksFolder() + "General/site.mvt";
        task.URL = "http://h/";
        task.StartPageTitle = "Home";
        task.Server = "nginx";
        task.CanUpdate = true;
        task.UserName = "me";
        task.Password = "s3cret";
        task.Comment = "a comment";
        task.Destination = "/data/site.zip";
        task.IntranetMode = true;
        task.Status = TaskStatus::TaskComplete;
        task.Schedule = "Daily at 10:00";
        task.TotalBytes = 5'000'000'000; // larger than 32 bits
        task.TotalPages = 12;
        task.PagesSaved = 12;
        task.PageErrors = 2;
        task.Elapsed = TDateTime::EncodeTime(1, 2, 3);
        task.LastRun = TDateTime::EncodeDate(2026, 12, 1) + TDateTime::EncodeTime(8, 30, 0);
        task.Profile.Name = "Custom";
        task.Profile.Depth = 3;
        QVERIFY(task.Save().ok());

        const std::string text = fileText(task.FileName);
        QVERIFY(text.find("Elapsed Time=12/30/99 01:02:03") != std::string::npos);
        QVERIFY(text.find("Last Run=12/01/26 08:30:00") != std::string::npos);
        QVERIFY(text.find("Next Run=\r\n") != std::string::npos);
        QVERIFY(text.find("s3cret") == std::string::npos);
        QVERIFY(text.find("[Profile]") != std::string::npos);
        QVERIFY(text.find("Task Name=site\r\nURL=") != std::string::npos);

        TMVTask back;
        back.FileName = task.FileName;
        back.Load();
        QCOMPARE(back.Password, std::string("s3cret"));
        QCOMPARE(back.TotalBytes, int64_t(5'000'000'000));
        QCOMPARE(back.Schedule, task.Schedule);
        QCOMPARE(int(back.Status), int(TaskStatus::TaskComplete));
        QVERIFY(back.CanUpdate && back.IntranetMode);
        QCOMPARE(back.Profile.Depth, 3);
        int h, m, s, ms;
        back.Elapsed.DecodeTime(h, m, s, ms);
        QCOMPARE(h * 3600 + m * 60 + s, 3723);
        QCOMPARE(back.LastRun.Value, task.LastRun.Value);
    }

    void elapsedTimeKeepsItsDays_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1 h 2 min 3 s") << 3723 << "12/30/99 01:02:03" << "1 Hrs 2 Min 3 Sec";
        QTest::newRow("25 h") << 25 * 3600 << "12/31/99 01:00:00" << "25 Hrs 0 Min 0 Sec";
        QTest::newRow("3 days 4 s") << 3 * 86400 + 4 << "01/02/00 00:00:04" << "72 Hrs 0 Min 4 Sec";
    }
    void elapsedTimeKeepsItsDays()
    {
        // The duration is stored as a date of the day-count epoch, so that readers of the time
        // of day still see hours, minutes and seconds; read back it keeps its days, also
        // through a resumed run's clock.
        QFETCH(int, seconds);
        TMVTask task;
        task.FileName = tasksFolder() + "General/long.mvt";
        task.Name = "long";
        task.Elapsed = TDateTime(seconds * OneSecond);
        QVERIFY(task.Save().ok());
        QFETCH(QString, stored);
        QVERIFY(fileText(task.FileName).find("Elapsed Time=" + stored.toStdString() + "\r\n") != std::string::npos);
        TMVTask back;
        back.FileName = task.FileName;
        back.Load();
        QTEST(QString::fromStdString(ElapsedText(back.Elapsed.Value)), "shown");
        back.ResumeRunClock();
        const double sinceStart = (TDateTime::Now() - back.RunStart).Value / OneSecond;
        QVERIFY2(sinceStart > seconds - 1 && sinceStart < seconds + 60, std::to_string(sinceStart).c_str());
    }

    void aSaveThatChangesNothingWritesNothing()
    {
        // Every save was a rewrite and an fsync, six of them in a run that changed nothing.
        TMVTask task;
        task.Name = "same";
        task.FileName = tasksFolder() + "General/same.mvt";
        task.URL = "http://h/";
        task.Password = "s3cret";
        task.Profile.Name = "Custom";
        QVERIFY(task.Save().ok());
        const auto inode = [&] {
            struct stat st {
            };
            return ::stat(task.FileName.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t first = inode();
        const std::string text = fileText(task.FileName);
        QVERIFY(task.Save().ok());
        QCOMPARE(inode(), first); // not replaced
        QCOMPARE(fileText(task.FileName), text);
        task.PagesSaved = 1;
        QVERIFY(task.Save().ok());
        QVERIFY(inode() != first);
        TMVTask back;
        back.FileName = task.FileName;
        back.Load();
        QCOMPARE(back.Password, std::string("s3cret"));
        QCOMPARE(back.PagesSaved, int64_t(1));
    }

    void unreadableDateLoadsAsZero()
    {
        const std::string path = tasksFolder() + "General/d.mvt";
        mv::forceDirectories(mv::extractFilePath(path));
        (void)mv::writeFileAtomic(path, "[Task]\r\nLast Run=not a date\r\n");
        TMVTask task;
        task.FileName = path;
        task.Load();
        QVERIFY(task.LastRun.IsZero());
        QVERIFY(task.Save().ok());
        QVERIFY(fileText(path).find("Last Run=\r\n") != std::string::npos);
    }

    void plainPasswordIsMigrated()
    {
        const std::string path = tasksFolder() + "General/p.mvt";
        mv::forceDirectories(mv::extractFilePath(path));
        (void)mv::writeFileAtomic(path, "[Task]\r\nUser Name=bob\r\nPassword=plain-pw\r\n");
        TMVTask task;
        task.FileName = path;
        task.Load();
        QCOMPARE(task.Password, std::string("plain-pw"));
        QVERIFY(task.Save().ok());
        QVERIFY(fileText(path).find("plain-pw") == std::string::npos);
        TMVTask again;
        again.FileName = path;
        again.Load();
        QCOMPARE(again.Password, std::string("plain-pw"));
    }

    void activeTasksKeptInStep()
    {
        TMVTask task;
        task.Name = "a";
        task.FileName = tasksFolder() + "General/a.mvt";
        task.Status = TaskStatus::Scheduled;
        QVERIFY(task.Save().ok());
        QVERIFY(task.Save().ok());
        QCOMPARE(activeLines(), std::vector<std::string>{task.FileName});
        QCOMPARE(App().ActiveTasks.size(), size_t(1));
        QCOMPARE(App().ActiveTasks[0].task, &task);

        // A path that differs only in letter case is the same task.
        TMVTask other;
        other.Name = "A";
        other.FileName = tasksFolder() + "General/A.mvt";
        other.Status = TaskStatus::Downloading;
        QVERIFY(other.Save().ok());
        QCOMPARE(activeLines().size(), size_t(1));

        task.Status = TaskStatus::DownloadStopped;
        QVERIFY(task.Save().ok());
        QVERIFY(activeLines().empty());
        QVERIFY(App().ActiveTasks.empty());
    }

    void activeTasksOfAnotherProgramSurvive()
    {
        // Another program listed its task after this one read the list.
        const std::string theirs = tasksFolder() + "Other/theirs.mvt";
        mv::forceDirectories(tasksFolder());
        QVERIFY(mv::writeFileAtomic(tasksFolder() + "ActiveTasks.lst", theirs + "\r\n").ok());
        TMVTask mine;
        mine.Name = "mine";
        mine.FileName = tasksFolder() + "General/mine.mvt";
        mine.Status = TaskStatus::Scheduled;
        QVERIFY(mine.Save().ok());
        QCOMPARE(activeLines(), (std::vector<std::string>{theirs, mine.FileName}));
        mine.Status = TaskStatus::TaskComplete;
        QVERIFY(mine.Save().ok());
        QCOMPARE(activeLines(), std::vector<std::string>{theirs});
    }

    void renameFailures_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("second");
        QTest::newRow("question mark") << "what?" << "A file may not contain any of the following characters: \n"
                                                     "\\/:*?\"<>|";
        QTest::newRow("slash") << "a/b" << "A file may not contain any of the following characters: \n"
                                           "\\/:*?\"<>|";
        QTest::newRow("existing") << "other" << "File already exists.";
    }
    void renameFailures()
    {
        QFETCH(QString, newName);
        QFETCH(QString, second);
        TMVTask other;
        other.Name = "other";
        other.FileName = tasksFolder() + "General/other.mvt";
        QVERIFY(other.Save().ok());
        TMVTask task;
        task.Name = "mine";
        task.FileName = tasksFolder() + "General/mine.mvt";
        QVERIFY(task.Save().ok());
        QVERIFY(!task.Rename(newName.toStdString()));
        QCOMPARE(task.Name, std::string("mine"));
        QVERIFY(mv::fileExists(task.FileName));
        QCOMPARE(m_ui.messages.size(), size_t(1));
        const std::string expected = "Unable to rename task to: " + tasksFolder() + "General/" + newName.toStdString()
                                     + ".mvt\n" + second.toStdString();
        QCOMPARE(m_ui.messages[0].text, expected);
        QCOMPARE(int(m_ui.messages[0].type), int(TMsgDlgType::mtError));
    }

    void renameMovesTheUrlList()
    {
        TMVTask task;
        task.Name = "old";
        task.FileName = tasksFolder() + "General/old.mvt";
        task.URL = "http://h/";
        QVERIFY(task.Save().ok());
        StartFresh(&task);
        QVERIFY(SaveUrlList(&task).ok());
        QVERIFY(task.Rename("new name"));
        QCOMPARE(task.FileName, tasksFolder() + "General/new name.mvt");
        QVERIFY(mv::fileExists(task.FileName));
        QVERIFY(!mv::fileExists(tasksFolder() + "General/old.mvt"));
        QVERIFY(mv::fileExists(tasksFolder() + "General/new name.dwn"));
        TMVTask back;
        back.FileName = task.FileName;
        back.Load();
        QCOMPARE(back.Name, std::string("new name"));
    }

    void resetForNewRunKeepsTexts()
    {
        TMVTask task;
        task.URL = "http://h/";
        task.Status = TaskStatus::Zipped;
        task.LastRun = TDateTime::Now();
        StartFresh(&task);
        task.PagesSaved = 4;
        task.TotalBytes = 99;
        task.ZipList.push_back({"/tmp/x", nullptr, std::nullopt});
        task.ResetForNewRun();
        QVERIFY(task.UrlList.Empty());
        QVERIFY(task.ZipList.empty());
        QCOMPARE(task.PagesSaved + task.TotalBytes + task.TotalPages, int64_t(0));
        QVERIFY(!task.LastRun.IsZero());
        QCOMPARE(int(task.Status), int(TaskStatus::Zipped));
        QCOMPARE(task.URL, std::string("http://h/"));
    }

    void statusTexts()
    {
        const char *texts[] = {"Unscheduled",       "Scheduled", "Downloading...", "Download Stopped", "Incomplete",
                               "Download Complete", "Zipped!",   "Task Complete",  "Deleted",          "Unknown"};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(TMVTask::StatusText(TaskStatus(i)), std::string(texts[i]));
    }

    void newTaskFilesAreUnique()
    {
        const std::string first = TMVTask::NewTaskFileName("http://www.site.test/a.htm", "General");
        QCOMPARE(first, tasksFolder() + "General/site.mvt");
        mv::forceDirectories(tasksFolder() + "General/");
        (void)mv::writeFileAtomic(first, "");
        QCOMPARE(TMVTask::NewTaskFileName("http://www.site.test/", "General"), tasksFolder() + "General/site(0).mvt");
    }

    // A served run folder's name goes at once, its files soon after, with what an earlier
    // removal cut short left; the sweep of idle run folders clears such leftovers as well.
    void servedRunFolderGoes()
    {
        TMVTask task;
        task.FileName = tasksFolder() + "General/site.mvt";
        QVERIFY(mv::makeRunFolder(task).ok());
        const std::string run = mv::runFolder(task), temp = App().GetTempFolder();
        for (int i = 0; i < 50; ++i) {
            const std::string sub = run + "127.0.0.1/" + std::to_string(i % 4) + "/";
            QVERIFY(mv::forceDirectories(sub));
            QVERIFY(mv::writeFileAtomic(sub + std::to_string(i) + ".htm", "x").ok());
        }
        QVERIFY(mv::forceDirectories(temp + "Removing-other-1/a/"));
        QVERIFY(mv::writeFileAtomic(temp + "Removing-other-1/a/page.htm", "x").ok());
        QVERIFY(mv::writeFileAtomic(temp + "notes.txt", "the user's").ok());
        QVERIFY(mv::removeServedRunFolder(task));
        QVERIFY(!mv::directoryExists(run));
        const auto left = [&] {
            return QDir(QString::fromStdString(temp)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        };
        QTRY_COMPARE_WITH_TIMEOUT(left(), QStringList{QStringLiteral("notes.txt")}, 30000);
        QVERIFY(mv::removeServedRunFolder(task)); // none left: nothing to do
        QVERIFY(mv::forceDirectories(temp + "Removing-other-2/a/"));
        QCOMPARE(mv::removeIdleRunFolders(), 1);
        QCOMPARE(left(), QStringList{QStringLiteral("notes.txt")});
    }
};

MOVREL_TEST_MAIN(TestTask)
#include "tst_task.moc"
