// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <csignal>
#include <cstdlib>

#include <QDir>
#include <QProcess>

#include "platform/MVFiles.h"
#include "tests/fixtures/TestHome.h"

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

// No separator is added, so the home path has to end in a slash for the file to land inside the
// folder.
std::string homeFile(const std::string &name)
{
    return mv::test::home().path() + name;
}

// A failed read comes back as text holding the error, so a failing QCOMPARE prints the reason in
// place of the contents.
std::string contentsOf(const std::string &path)
{
    auto r = mv::readWholeFile(path);
    return r ? r.value() : std::string("<unreadable: " + r.error() + ">");
}

// Every name in the folder of `path` except the file itself: stray temporary files show here.
QStringList othersBeside(const std::string &path)
{
    // Hidden is needed to catch temporary files whose names begin with a dot. Folders are not
    // listed.
    QDir dir(QString::fromStdString(mv::extractFilePath(path)));
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QString::fromStdString(mv::extractFileName(path)));
    return names;
}

// Lowers the largest file this process may write while it lives; a write past it fails with
// EFBIG (the signal that would kill the process is ignored here).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The signal is ignored before the limit drops, since its default action ends the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit stays as it was: an unprivileged process cannot raise it again, and the
        // destructor has to restore the old values.
        rlimit lower{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order, so the low limit is gone before the old signal handling
        // returns.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The child side of the crash test: the process is killed by the kernel in the middle of
// writing (SIGXFSZ at the file size limit), after the temporary file exists but before the
// rename: exactly the crash the atomic write must survive.
[[noreturn]] void crashWhileWriting(const std::string &path)
{
    // This has to be the child's own home and not the folder holding `path`, where the parent
    // looks for its old file afterwards.
    QDir(QString::fromStdString(mv::test::home().path())).removeRecursively(); // nothing else cleans up
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // An ignored signal stays ignored across the start of a new program, so the default action is
    // set explicitly; otherwise the write would just fail and the child would live on.
    std::signal(SIGXFSZ, SIG_DFL);
    // A write starting below the limit is cut short there, and the next one, starting at the
    // limit, raises the signal. The 1 MiB of data is far more than 4096 bytes, so the temporary
    // file stops at exactly that size.
    rlimit small{4096, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small);
    (void)mv::writeFileAtomic(path, std::string(1 << 20, 'N'));
    // A normal exit, which the parent can tell from a death by signal. _Exit also skips
    // destructors and exit handlers.
    std::_Exit(3); // not reached when the kernel stopped the write
}

} // namespace

// Whole-file writes that survive crashes, whole-file reads and the path helpers.
class TestFiles : public QObject
{
    Q_OBJECT

public:
    TestFiles()
    {
        // The crash test starts this same program with these variables set. The child must branch
        // off here, before any test runs, and crashWhileWriting does not return; without the
        // variable the tests run as usual.
        if (qEnvironmentVariable("MOVREL_CHILD_JOB") == QLatin1String("crash-write"))
            crashWhileWriting(qEnvironmentVariable("MOVREL_CHILD_FILE").toStdString());
    }

private slots:
    // Qt Test calls init before each test function and each data row, so files left by one test,
    // such as the stray of the crash test, do not reach the next.
    void init() { mv::test::home().renew(); }

    void writeThenReadRoundTrip()
    {
        std::string path = homeFile("round.bin");
        // The length is given because a null byte in the middle would end the string early. The
        // text has 14 bytes (4 + 2 + 1 + 6 + 1), and the 15th is the null that closes the literal.
        std::string data("line\r\n\0binary\xff", 15);
        QVERIFY(mv::writeFileAtomic(path, data).ok());
        QCOMPARE(contentsOf(path), data);
        QVERIFY(mv::writeFileAtomic(path, "").ok());
        // An empty file has size 0; a missing one would give -1.
        QCOMPARE(mv::fileSize(path), 0LL);
        QVERIFY(othersBeside(path).isEmpty());
    }

    void rewriteKeepsPermissions()
    {
        std::string path = homeFile("private.txt");
        QVERIFY(mv::writeFileAtomic(path, "one").ok());
        // The rename puts a new file in the place of the old one, so the mode has to be carried
        // over to it.
        QCOMPARE(::chmod(path.c_str(), 0640), 0);
        QVERIFY(mv::writeFileAtomic(path, "two").ok());
        struct stat st {
        };
        QCOMPARE(::stat(path.c_str(), &st), 0);
        // st_mode also holds the file type, which the mask removes.
        QCOMPARE(st.st_mode & 0777, 0640u);
        QCOMPARE(contentsOf(path), std::string("two"));
    }

    void failedWriteLeavesOldFileWhole()
    {
        std::string path = homeFile("settings.txt");
        QVERIFY(mv::writeFileAtomic(path, "old contents").ok());
        // Declared outside the block so that the limit is lifted again before the checks read
        // files or print anything.
        mv::Status s;
        {
            FileSizeLimit limit(1024);
            // 65536 bytes against a limit of 1024: with the signal ignored, the write returns an
            // error and the process carries on.
            s = mv::writeFileAtomic(path, std::string(64 * 1024, 'x'));
        }
        QVERIFY(!s.ok());
        QVERIFY2(s.error().find(path) != std::string::npos, s.error().c_str());
        QCOMPARE(contentsOf(path), std::string("old contents"));
        QVERIFY2(othersBeside(path).isEmpty(), qPrintable(othersBeside(path).join(u',')));
    }

    void failedRenameIsReportedAndCleanedUp()
    {
        // A folder in the file's place cannot be replaced by a file.
        std::string path = homeFile("taken");
        // This creates `taken` as well, and as a folder that is not empty.
        QVERIFY(mv::forceDirectories(path + "/inner"));
        mv::Status s = mv::writeFileAtomic(path, "data");
        QVERIFY(!s.ok());
        QVERIFY(mv::directoryExists(path + "/inner"));
        // `taken` is a folder and so is not listed; a name here would be a leftover temporary
        // file.
        QVERIFY(othersBeside(path).isEmpty());
        // Missing parent folders are not created by a write.
        QVERIFY(!mv::writeFileAtomic(homeFile("no/such/folder/file"), "x").ok());
    }

    void crashDuringWriteLeavesOldFileWhole()
    {
        std::string path = homeFile("crash.txt");
        QVERIFY(mv::writeFileAtomic(path, "the old file").ok());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MOVREL_CHILD_JOB"), QStringLiteral("crash-write"));
        env.insert(QStringLiteral("MOVREL_CHILD_FILE"), QString::fromStdString(path));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // Qt reports CrashExit when a signal ended the child. Had the write come through, the exit
        // with code 3 would count as a normal one.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(contentsOf(path), std::string("the old file"));
        // The half-written temporary file is left behind, and it does not disturb the next write.
        QStringList strays = othersBeside(path);
        QCOMPARE(strays.size(), 1);
        // The size equals the child's limit, which proves that it died in the middle of writing
        // and not before or after. The folder part keeps its slash, so the name can follow
        // directly.
        QCOMPARE(mv::fileSize(mv::extractFilePath(path) + strays.front().toStdString()), 4096LL);
        QVERIFY(mv::writeFileAtomic(path, "the new file").ok());
        QCOMPARE(contentsOf(path), std::string("the new file"));
    }

    void readWholeFileFailures()
    {
        auto missing = mv::readWholeFile(homeFile("missing.txt"));
        QVERIFY(!missing.ok());
        QVERIFY(missing.error().find("missing.txt") != std::string::npos);
        // On Linux a folder can be opened for reading, so a successful open alone does not prove
        // there is a file to read.
        QVERIFY(!mv::readWholeFile(mv::test::home().path()).ok()); // a folder is no file
    }

    void fileOperations()
    {
        std::string a = homeFile("a.txt"), b = homeFile("b.txt");
        QVERIFY(mv::forceDirectories(homeFile("x/y/z/")));
        QVERIFY(mv::directoryExists(homeFile("x/y/z")));
        QVERIFY(!mv::fileExists(homeFile("x/y")));
        QCOMPARE(mv::fileSize(a), -1LL);
        QVERIFY(mv::writeFileAtomic(a, "A").ok());
        QVERIFY(mv::writeFileAtomic(b, "B").ok());
        // The system's plain rename would replace `b` without a word, so the refusal has to come
        // from renameFile.
        QVERIFY(!mv::renameFile(a, b)); // an existing target is never replaced
        QCOMPARE(contentsOf(b), std::string("B"));
        QVERIFY(mv::deleteFile(b));
        QVERIFY(!mv::deleteFile(b));
        QVERIFY(mv::renameFile(a, b));
        QVERIFY(!mv::fileExists(a));
        QCOMPARE(contentsOf(b), std::string("A"));
        QVERIFY(!mv::deleteFile(homeFile("x"))); // folders are not deleted as files
    }

    // In each row folder and name joined give back the path, because the folder keeps its final
    // slash and the extension its dot.
    void pathHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("changed"); // with the extension ".zip"
        QTest::newRow("plain") << "/a/b/site.mvt"
                               << "/a/b/"
                               << "site.mvt"
                               << ".mvt"
                               << "/a/b/site.zip";
        QTest::newRow("two dots") << "/a/x.tar.gz"
                                  << "/a/"
                                  << "x.tar.gz"
                                  << ".gz"
                                  << "/a/x.tar.zip";
        // A dot counts only after the last slash. Searching the whole path would find ".b/file"
        // and change the path to "/a.zip".
        QTest::newRow("dot in folder only") << "/a.b/file"
                                            << "/a.b/"
                                            << "file"
                                            << ""
                                            << "/a.b/file.zip";
        QTest::newRow("no folder") << "index.html"
                                   << ""
                                   << "index.html"
                                   << ".html"
                                   << "index.zip";
        // With no name there is no extension to replace, so the new one is simply appended.
        QTest::newRow("folder") << "/a/b/"
                                << "/a/b/"
                                << ""
                                << ""
                                << "/a/b/.zip";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << ""
                               << ".zip";
    }

    void pathHelpers()
    {
        QFETCH(QString, path);
        std::string p = path.toStdString();
        QTEST(QString::fromStdString(mv::extractFilePath(p)), "folder");
        QTEST(QString::fromStdString(mv::extractFileName(p)), "name");
        QTEST(QString::fromStdString(mv::extractFileExt(p)), "ext");
        QTEST(QString::fromStdString(mv::changeFileExt(p, ".zip")), "changed");
    }

    void trailingDelimiters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("excluded");
        QTest::newRow("without") << "/tmp/a"
                                 << "/tmp/a/"
                                 << "/tmp/a";
        QTest::newRow("with") << "/tmp/a/"
                              << "/tmp/a/"
                              << "/tmp/a";
        // Without its slash the root would become an empty path, which no longer names it.
        QTest::newRow("root stays root") << "/"
                                         << "/"
                                         << "/";
    }

    void trailingDelimiters()
    {
        QFETCH(QString, path);
        QTEST(QString::fromStdString(mv::includeTrailingPathDelimiter(path.toStdString())), "included");
        QTEST(QString::fromStdString(mv::excludeTrailingPathDelimiter(path.toStdString())), "excluded");
    }

    void decodeFileText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << QStringLiteral("café €");
        QTest::newRow("utf-8 mark dropped") << QByteArray("\xef\xbb\xbf[Task]") << QStringLiteral("[Task]");
        // The byte e9 opens a three-byte sequence in UTF-8, but a blank follows, so the text is
        // not valid UTF-8 and is read as Windows-1252, where 80 is the euro sign.
        QTest::newRow("windows-1252") << QByteArray("caf\xe9 \x80 \xb6\xbf") << QStringLiteral("café € ¶¿");
        // The literal is split because the A would otherwise be read as a further hex digit of
        // \xfe. The size 10 is given for the null bytes. The last four bytes are the surrogates
        // D83D DE00, which join into U+1F600.
        QTest::newRow("utf-16le") << QByteArray("\xff\xfe"
                                                "A\0\xe9\0\x3d\xd8\x00\xde",
                                                10)
                                  << QStringLiteral("Aé\U0001F600");
        QTest::newRow("utf-16be") << QByteArray("\xfe\xff\0A\0\xe9", 6) << QStringLiteral("Aé");
        // These two bytes would be a slash spelled in more bytes than needed, which UTF-8 forbids,
        // so they fall back to two Windows-1252 characters.
        QTest::newRow("overlong utf-8 is 1252") << QByteArray("\xc0\xaf") << QStringLiteral("À¯");
    }

    void decodeFileText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The view gets its size explicitly, since the UTF-16 rows contain null bytes that would
        // end it early.
        std::string decoded =
            mv::decodeFileText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        QCOMPARE(QString::fromStdString(decoded), text);
    }
};

// The moc output is included after the class because Q_OBJECT stands in a .cpp file; it supplies
// the meta-object through which Qt Test finds the slots.
MOVREL_TEST_MAIN(TestFiles)
#include "tst_files.moc"
