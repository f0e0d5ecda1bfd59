// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <QTemporaryDir>
#include <QTest>

#include "platform/MVFiles.h"
#include "platform/MVLock.h"

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestLock : public QObject
{
    Q_OBJECT

private slots:
    void oneHolderAtATime()
    {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/locks/task.lock";
        QCOMPARE(mv::FileLock::holder(path), 0L);
        auto first = mv::FileLock::tryAcquire(path);
        QVERIFY2(first.ok(), first.error().c_str());
        QCOMPARE(mv::FileLock::holder(path), long(::getpid()));
        // A second lock, even of the same program, is refused and told who holds the file.
        auto second = mv::FileLock::tryAcquire(path);
        QVERIFY(!second.ok());
        QCOMPARE(second.error(), "held by process " + std::to_string(::getpid()));
        { auto released = std::move(first).value(); }
        QCOMPARE(mv::FileLock::holder(path), 0L);
        QVERIFY(mv::FileLock::tryAcquire(path).ok());
    }

    void aDeadHoldersLockIsTakenOver()
    {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/task.lock";
        // Another process takes the lock, then dies by SIGKILL without letting go.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            auto held = mv::FileLock::tryAcquire(path);
            if (!held.ok())
                ::_exit(1);
            for (;;)
                ::pause();
        }
        QTRY_COMPARE(mv::FileLock::holder(path), long(child));
        const auto refused = mv::FileLock::tryAcquire(path);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error(), "held by process " + std::to_string(child));
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        auto taken = mv::FileLock::tryAcquire(path);
        QVERIFY2(taken.ok(), taken.error().c_str());
    }

    void privateFolders()
    {
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        // Made with its parents, for this user alone.
        QVERIFY(mv::ensurePrivateFolder(base + "a/b/").ok());
        struct stat st {
        };
        QCOMPARE(::stat((base + "a/b").c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // A folder others may write is closed; a link or a file is never taken for the folder.
        QVERIFY(mv::forceDirectories(base + "open"));
        QCOMPARE(::chmod((base + "open").c_str(), 0777), 0);
        QVERIFY(mv::ensurePrivateFolder(base + "open").ok());
        QCOMPARE(::stat((base + "open").c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 0022), 0);
        QCOMPARE(::symlink((base + "a").c_str(), (base + "link").c_str()), 0);
        QVERIFY(!mv::ensurePrivateFolder(base + "link/").ok());
        QVERIFY(mv::writeFileAtomic(base + "file", "x").ok());
        QVERIFY(!mv::ensurePrivateFolder(base + "file").ok());
        // Made by another user first (as /tmp/Movrel could be): refused.
        if (::geteuid() == 0) {
            QVERIFY(mv::forceDirectories(base + "foreign"));
            QCOMPARE(::chown((base + "foreign").c_str(), 65534, 65534), 0);
            const mv::Status foreign = mv::ensurePrivateFolder(base + "foreign");
            QVERIFY(!foreign.ok());
            QVERIFY(foreign.error().find("another user") != std::string::npos);
        }
    }

    // A few files, enough that several threads share the removal, and folders enough that
    // several threads share a level of them, with a chain deeper than a walk keeps open.
    void deleteTreeNeverFollowsLinks_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("depth");
        QTest::newRow("one file") << 1 << 0 << 0;
        QTest::newRow("a run folder's worth") << 1500 << 0 << 0;
        QTest::newRow("hundreds of folders, a deep chain") << 40 << 300 << 400;
    }
    void deleteTreeNeverFollowsLinks()
    {
        QFETCH(int, files);
        QFETCH(int, folders);
        QFETCH(int, depth);
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        QVERIFY(mv::forceDirectories(base + "keep/") && mv::forceDirectories(base + "run/site/"));
        QVERIFY(mv::writeFileAtomic(base + "keep/precious.txt", "x").ok());
        for (int i = 0; i < files; ++i) {
            const std::string sub = base + "run/site/" + std::to_string(i % 7) + "/" + std::to_string(i % 3) + "/";
            QVERIFY(mv::forceDirectories(sub));
            QVERIFY(mv::writeFileAtomic(sub + std::to_string(i) + ".htm", "x").ok());
        }
        for (int i = 0; i < folders; ++i)
            QVERIFY(mv::forceDirectories(base + "run/wide/" + std::to_string(i) + (i % 2 ? "/img/" : "/")));
        std::string deep = base + "run/deep/";
        for (int i = 0; i < depth; ++i)
            deep += "d/";
        QVERIFY(mv::forceDirectories(deep));
        QVERIFY(mv::writeFileAtomic(deep + "last.htm", "x").ok());
        QCOMPARE(::symlink((base + "keep").c_str(), (base + "run/site/elsewhere").c_str()), 0);
        QCOMPARE(::symlink((base + "keep").c_str(), (base + "run/site/0/0/deeper").c_str()), 0);
        QVERIFY(mv::deleteTree(base + "run/"));
        QVERIFY(!mv::directoryExists(base + "run"));
        QVERIFY(mv::fileExists(base + "keep/precious.txt"));
        QVERIFY(mv::deleteTree(base + "run/")); // gone already: nothing to do
    }

    // Folders removed by a process of their own: all of them go, links are not followed, and a
    // name is a name to it, whatever characters it holds.
    void treesRemovedInTheBackground()
    {
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        QVERIFY(mv::forceDirectories(base + "keep/"));
        QVERIFY(mv::writeFileAtomic(base + "keep/precious.txt", "x").ok());
        const std::vector<std::string> trees{base + "one", base + "two \"; touch injected; # $(touch injected)"};
        for (const std::string &tree : trees) {
            for (int i = 0; i < 300; ++i) {
                const std::string sub = tree + "/" + std::to_string(i % 5) + "/";
                QVERIFY(mv::forceDirectories(sub));
                QVERIFY(mv::writeFileAtomic(sub + std::to_string(i) + ".htm", "x").ok());
            }
            QCOMPARE(::symlink((base + "keep").c_str(), (tree + "/elsewhere").c_str()), 0);
        }
        QVERIFY(::chdir(base.c_str()) == 0);
        QVERIFY(mv::deleteTreesInBackground(trees));
        QTRY_VERIFY_WITH_TIMEOUT(!mv::directoryExists(trees[0]) && !mv::directoryExists(trees[1]), 30000);
        QVERIFY(mv::fileExists(base + "keep/precious.txt"));
        QVERIFY(!mv::fileExists(base + "injected"));
        QVERIFY(::chdir("/") == 0);
        QVERIFY(mv::deleteTreesInBackground({}));
    }
};

QTEST_GUILESS_MAIN(TestLock)
#include "tst_lock.moc"
