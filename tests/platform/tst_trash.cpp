// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/MVFiles.h"
#include "platform/MVLock.h"
#include "platform/MVTrash.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A file that can't be opened gives an empty string, so comparing the result with some expected
// text also shows that the file is there.
QString readText(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Gives 0 when the path can't be read. The tests compare two of these numbers to learn whether a
// rename between the folders would cross volumes.
dev_t deviceOf(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : dev_t(0);
}

} // namespace

// Each test picks the home trash through XDG_DATA_HOME or HOME, moves a file and then looks for it
// on disk. These variables belong to the whole process, so init() clears the first one before each
// test.
class TestTrash : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The current folder is where a trash made from a relative path would appear.
        QVERIFY(m_cwd.isValid());
        QVERIFY(QDir::setCurrent(m_cwd.path()));
        ::unsetenv("XDG_DATA_HOME");
    }
    // Runs after every test. Hidden entries are listed too, since a folder such as .local would
    // otherwise go unnoticed.
    void cleanup()
    {
        QCOMPARE(QDir(m_cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void theHomeTrashTakesFilesOfItsVolume()
    {
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        ::setenv("XDG_DATA_HOME", (base + "data").c_str(), 1);
        QVERIFY(mv::forceDirectories(base + "Tasks/My Work/"));
        // Both rounds use the same path, so the second file meets the first one's name in the
        // trash. It must get a new name and not replace the first.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(mv::writeFileAtomic(base + "Tasks/My Work/site.mvt", i == 0 ? "first" : "second").ok());
            const mv::Status moved = mv::moveFileToTrash(base + "Tasks/My Work/site.mvt");
            QVERIFY2(moved.ok(), moved.error().c_str());
            QVERIFY(!mv::fileExists(base + "Tasks/My Work/site.mvt"));
        }
        // A second file of the same name gets a name of its own; each has its record.
        const std::string trash = base + "data/Trash/";
        QCOMPARE(readText(trash + "files/site.mvt"), QStringLiteral("first"));
        QCOMPARE(readText(trash + "files/site.2.mvt"), QStringLiteral("second"));
        const QString info = readText(trash + "info/site.mvt.trashinfo");
        // In the record the blank is written as %20 and the slashes stay as they are. The folder's
        // own path is compared unencoded, which holds as long as it has no characters that need
        // encoding. The date changes with every run, so only its key is checked.
        QVERIFY2(info.startsWith(QStringLiteral("[Trash Info]\nPath=") + dir.path()
                                 + QStringLiteral("/Tasks/My%20Work/site.mvt\nDeletionDate=")),
                 qPrintable(info));
        QVERIFY(mv::fileExists(trash + "info/site.2.mvt.trashinfo"));
    }

    void aRelativeDataHomeIsNoTrash()
    {
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        // A relative XDG_DATA_HOME is to be ignored: the trash below HOME takes the file.
        ::setenv("XDG_DATA_HOME", "relative", 1);
        // HOME is kept here and put back straight after the move. A failing QVERIFY leaves the
        // function at once, so the checks come only after that.
        const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", dir.path().toUtf8().constData(), 1);
        QVERIFY(mv::writeFileAtomic(base + "site.dwn", "x").ok());
        const mv::Status moved = mv::moveFileToTrash(base + "site.dwn");
        ::setenv("HOME", oldHome.c_str(), 1);
        QVERIFY2(moved.ok(), moved.error().c_str());
        QVERIFY(mv::fileExists(base + ".local/share/Trash/files/site.dwn"));
    }

    void aFileOfAnotherVolumeGoesToThatVolumesTrash()
    {
        // The home trash on one volume, the file on a tmpfs: the tmpfs's own trash takes it.
        QTemporaryDir home;
        QTemporaryDir other(QStringLiteral("/dev/shm/movrel-trash-XXXXXX"));
        // The test means something only if the two folders are on different devices. With a single
        // volume, the home trash would simply take the file.
        if (!other.isValid() || deviceOf(other.path().toStdString()) == deviceOf(home.path().toStdString()))
            QSKIP("no second volume (/dev/shm) to try");
        ::setenv("XDG_DATA_HOME", (home.path().toStdString() + "/data").c_str(), 1);
        const std::string file = other.path().toStdString() + "/task.mvt";
        QVERIFY(mv::writeFileAtomic(file, "x").ok());
        const std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid()) + "/";
        // The trash may be the user's own and in use. This decides at the end whether the whole
        // folder may go or only the two files of this test.
        const bool trashExisted = mv::directoryExists(trash);
        const mv::Status moved = mv::moveFileToTrash(file);
        QVERIFY2(moved.ok(), moved.error().c_str());
        QVERIFY(!mv::fileExists(file));
        // The home trash must not even have been created by a try that could not work.
        QVERIFY(!mv::directoryExists(home.path().toStdString() + "/data/Trash"));
        // Found by its record, whatever name it got there.
        const QStringList records = QDir(QString::fromStdString(trash + "info")).entryList(QDir::Files);
        std::string name;
        for (const QString &record : records)
            if (readText(trash + "info/" + record.toStdString()).contains(QString::fromStdString("Path=" + file + "\n")))
                name = record.chopped(10).toStdString();
        QVERIFY(!name.empty());
        QCOMPARE(readText(trash + "files/" + name), QStringLiteral("x"));
        if (trashExisted) {
            mv::deleteFile(trash + "files/" + name);
            mv::deleteFile(trash + "info/" + name + ".trashinfo");
        } else {
            QVERIFY(mv::deleteTree(trash));
        }
    }

    void noTrashMeansTheFileStays()
    {
        // Neither the home trash (another volume) nor the volume's own (a file stands where
        // its folder would go) can take it: the move fails, saying so, and nothing moves.
        QTemporaryDir home;
        QTemporaryDir other(QStringLiteral("/dev/shm/movrel-trash-XXXXXX"));
        if (!other.isValid() || deviceOf(other.path().toStdString()) == deviceOf(home.path().toStdString()))
            QSKIP("no second volume (/dev/shm) to try");
        const std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
        struct stat st {
        };
        // lstat does not follow links, so even a link that leads nowhere counts as being in the
        // way, and the test leaves it alone.
        if (::lstat(trash.c_str(), &st) == 0 || ::lstat("/dev/shm/.Trash", &st) == 0)
            QSKIP("the volume has a trash already");
        QVERIFY(mv::writeFileAtomic(trash, "in the way").ok());
        ::setenv("XDG_DATA_HOME", (home.path().toStdString() + "/data").c_str(), 1);
        const std::string file = other.path().toStdString() + "/task.mvt";
        QVERIFY(mv::writeFileAtomic(file, "x").ok());
        const mv::Status moved = mv::moveFileToTrash(file);
        // The blocking file goes before the result is checked; a failed check would otherwise
        // leave it in /dev/shm, where the next run would skip this test.
        QVERIFY(mv::deleteFile(trash));
        QVERIFY(!moved.ok());
        QVERIFY2(moved.error().find("no trash can take") != std::string::npos, moved.error().c_str());
        QVERIFY(mv::fileExists(file));
    }

private:
    // One folder serves all the tests, so cleanup() has to find it empty each time, or a later
    // test would be blamed for what an earlier one left.
    QTemporaryDir m_cwd;
};

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
