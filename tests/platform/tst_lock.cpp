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

    // A few files, and enough that several threads share the removal.
    void deleteTreeNeverFollowsLinks_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("one file") << 1;
        QTest::newRow("a run folder's worth") << 1500;
    }
    void deleteTreeNeverFollowsLinks()
    {
        QFETCH(int, files);
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        QVERIFY(mv::forceDirectories(base + "keep/") && mv::forceDirectories(base + "run/site/"));
        QVERIFY(mv::writeFileAtomic(base + "keep/precious.txt", "x").ok());
        for (int i = 0; i < files; ++i) {
            const std::string sub = base + "run/site/" + std::to_string(i % 7) + "/" + std::to_string(i % 3) + "/";
            QVERIFY(mv::forceDirectories(sub));
            QVERIFY(mv::writeFileAtomic(sub + std::to_string(i) + ".htm", "x").ok());
        }
        QCOMPARE(::symlink((base + "keep").c_str(), (base + "run/site/elsewhere").c_str()), 0);
        QCOMPARE(::symlink((base + "keep").c_str(), (base + "run/site/0/0/deeper").c_str()), 0);
        QVERIFY(mv::deleteTree(base + "run/"));
        QVERIFY(!mv::directoryExists(base + "run"));
        QVERIFY(mv::fileExists(base + "keep/precious.txt"));
        QVERIFY(mv::deleteTree(base + "run/")); // gone already: nothing to do
    }
};

QTEST_GUILESS_MAIN(TestLock)
#include "tst_lock.moc"
