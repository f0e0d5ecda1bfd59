// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

// The first-run set-up and what it leaves in the store and the Tasks folder.
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include "core/TMVApp.h"
#include "core/TMVProfile.h"
#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVRegistry.h"

namespace
{

// A QVERIFY in a helper returns from the helper only: the test is marked as failed but its caller
// runs on. The folder is made first, so News/ and General/ appear with their first file.
void writeText(const std::string &path, const std::string &text)
{
    QVERIFY(mv::forceDirectories(mv::extractFilePath(path)));
    QVERIFY(mv::writeFileAtomic(path, text).ok());
}

// A file that cannot be read gives the text "<missing>", so a comparison fails with a readable
// value.
std::string readText(const std::string &path)
{
    return mv::readWholeFile(path).valueOr(std::string("<missing>"));
}

// Reads the store directly rather than through the app's own settings calls. A missing value and
// an empty one both give an empty string, which the tests take as "set-up not done".
std::string storedVersion()
{
    const auto v = mv::RegistryStore::instance().value(mv::programKeyPath(""), "Version");
    return v ? v->text : std::string();
}

QStringList groupNames()
{
    std::vector<std::string> names, extensions;
    TMVProfile::FileTypeGroups(names, extensions);
    QStringList out;
    for (const auto &name : names)
        out << QString::fromStdString(name);
    return out;
}

// The group names of the shipped FTypes.reg, in the file's order.
QStringList shippedGroupNames()
{
    const QString text =
        QString::fromStdString(readText(mv::includeTrailingPathDelimiter(mv::assetFolder()) + "FTypes.reg"));
    QStringList names;
    // Takes lines of the form "name"="data" and captures the name; a bracketed key line does not
    // match. The \s* before $ lets a carriage return stand at the end of the line.
    const QRegularExpression value(QStringLiteral("^\"([^\"]+)\"=\"[^\"]*\"\\s*$"),
                                   QRegularExpression::MultilineOption);
    for (auto it = value.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

} // namespace

// The first start of a version: file types, Downloads folder, loose task files.
class TestFirstRun : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The flag is needed beside the value because qgetenv returns
    // an empty array for an unset variable as well as for an empty one.
    void initTestCase();
    void init();
    void cleanup();

    void importsGroupsAndMovesTasks();
    void shippedGroupsDoNotShareExtensions();
    void runsAgainOnlyForAnotherVersion();
    void missingTypesFileIsRetried();

private:
    QByteArray m_assets;
    bool m_hadAssets = false;
};

void TestFirstRun::initTestCase()
{
    m_hadAssets = qEnvironmentVariableIsSet("MOVREL_ASSETS");
    m_assets = qgetenv("MOVREL_ASSETS");
}

// QTest calls this before each test. Every test here counts on a start without a stored version,
// so the home is renewed and the app reset before the test touches App() or the store.
void TestFirstRun::init()
{
    mv::test::home().renew();
    ResetApp();
}

// QTest calls this after each test, also after a failed one, so a changed assets folder cannot
// reach the next test. missingTypesFileIsRetried calls it by hand too, so it must bear being run
// twice.
void TestFirstRun::cleanup()
{
    if (m_hadAssets)
        qputenv("MOVREL_ASSETS", m_assets);
    else
        qunsetenv("MOVREL_ASSETS");
}

void TestFirstRun::importsGroupsAndMovesTasks()
{
    TMVApp &app = App();
    const std::string tasks = app.TasksFolder;
    const std::string general = tasks + "General/";
    writeText(tasks + "site.mvt", "[Task]\r\nTask Name=site\r\n");
    writeText(tasks + "site.dwn", "list of site");
    // The extension is matched in any case, and the move must keep the spelling of the name.
    writeText(tasks + "UPPER.MVT", "[Task]\r\n");
    writeText(tasks + "notes.txt", "not a task");
    writeText(tasks + "News/other.mvt", "in a category");
    // A name that is taken in General already: neither file is lost.
    writeText(tasks + "clash.mvt", "loose clash");
    writeText(general + "clash.mvt", "filed clash");
    // The list holds full paths, one to a line. Only the first task moves, so afterwards its line
    // must name General/ while the News line stays as it was.
    writeText(tasks + "ActiveTasks.lst", tasks + "site.mvt\r\n" + tasks + "News/other.mvt\r\n");

    // This has to stand before the call that warns. QTest also fails the test if the expected
    // message does not arrive, so it checks that the clash is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^clash\\.mvt was left in ")));
    QVERIFY(FirstRunSetup());

    // File types: the two built-in groups first, then the rest in the file's order.
    const QStringList names = groupNames();
    // More than two groups must be there, so the comparison with the shipped list covers more than
    // the built-in pair.
    QVERIFY(names.size() > 2);
    QCOMPARE(names.mid(0, 2), (QStringList{QStringLiteral("HTML"), QStringLiteral("Images")}));
    QCOMPARE(names, shippedGroupNames());
    std::vector<std::string> n, ext;
    TMVProfile::FileTypeGroups(n, ext);
    QCOMPARE(QString::fromStdString(ext[0]), QStringLiteral(".htm;.html;.shtm;.shtml;.asp;"));
    QCOMPARE(QString::fromStdString(ext[1]), QStringLiteral(".gif;.jpg;.jpeg;"));

    QVERIFY(mv::directoryExists(mv::programDataFolder() + "Downloads/"));
    QCOMPARE(QString::fromStdString(ReadSetting(SettingsKey, "Downloads Folder", "")),
             QString::fromStdString(mv::programDataFolder() + "Downloads/"));

    QCOMPARE(QString::fromStdString(readText(general + "site.mvt")), QStringLiteral("[Task]\r\nTask Name=site\r\n"));
    QCOMPARE(QString::fromStdString(readText(general + "site.dwn")), QStringLiteral("list of site"));
    QVERIFY(mv::fileExists(general + "UPPER.MVT"));
    QVERIFY(!mv::fileExists(tasks + "site.mvt") && !mv::fileExists(tasks + "site.dwn"));
    QVERIFY(!mv::fileExists(tasks + "UPPER.MVT"));
    QVERIFY(mv::fileExists(tasks + "notes.txt"));
    QVERIFY(mv::fileExists(tasks + "News/other.mvt"));
    QCOMPARE(QString::fromStdString(readText(tasks + "clash.mvt")), QStringLiteral("loose clash"));
    QCOMPARE(QString::fromStdString(readText(general + "clash.mvt")), QStringLiteral("filed clash"));
    // The active task list follows the moved task.
    QCOMPARE(QString::fromStdString(readText(tasks + "ActiveTasks.lst")),
             QString::fromStdString(general + "site.mvt\r\n" + tasks + "News/other.mvt\r\n"));

    QCOMPARE(QString::fromStdString(storedVersion()), QString::fromLatin1(FirstRunVersion));
}

void TestFirstRun::shippedGroupsDoNotShareExtensions()
{
    QVERIFY(FirstRunSetup());
    std::vector<std::string> names, extensions;
    TMVProfile::FileTypeGroups(names, extensions);
    QSet<QString> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const QString data = QString::fromStdString(extensions[i]);
        // The data is a list in which every entry, the last one included, ends in a semicolon,
        // such as ".gif;.jpg;.jpeg;".
        QVERIFY2(data.endsWith(QLatin1Char(';')), qPrintable(data));
        for (const QString &e : data.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QVERIFY2(e.startsWith(QLatin1Char('.')), qPrintable(e));
            // Compared in lower case, so ".JPG" in one group and ".jpg" in another count as a
            // clash.
            QVERIFY2(!seen.contains(e.toLower()), qPrintable(e + QStringLiteral(" is in two groups")));
            seen.insert(e.toLower());
        }
    }
    // The common web types beyond the built-in groups have a group of their own.
    for (const char *e : {".png", ".css", ".js", ".pdf", ".zip", ".mp3", ".mp4", ".svg", ".webp"})
        QVERIFY2(seen.contains(QLatin1String(e)), e);
}

void TestFirstRun::runsAgainOnlyForAnotherVersion()
{
    QVERIFY(FirstRunSetup());
    // The first call stored FirstRunVersion, so the second finds nothing to do and returns false.
    QVERIFY(!FirstRunSetup());

    // A group the user removed stays removed until another version starts.
    auto &store = mv::RegistryStore::instance();
    const std::string typesKey = std::string(mv::HKCU) + "\\" + FileTypesKey;
    QVERIFY(store.deleteValue(typesKey, "Images"));
    writeText(App().TasksFolder + "late.mvt", "[Task]\r\n");
    QVERIFY(!FirstRunSetup());
    QVERIFY(!groupNames().contains(QStringLiteral("Images")));
    QVERIFY(mv::fileExists(App().TasksFolder + "late.mvt"));

    // A stored version that differs from FirstRunVersion makes the whole set-up run again: the
    // removed group comes back and the loose task is filed.
    WriteSetting("", "Version", "2.40");
    QVERIFY(FirstRunSetup());
    QVERIFY(groupNames().contains(QStringLiteral("Images")));
    QVERIFY(mv::fileExists(App().TasksFolder + "General/late.mvt"));
    QCOMPARE(QString::fromStdString(storedVersion()), QString::fromLatin1(FirstRunVersion));
}

void TestFirstRun::missingTypesFileIsRetried()
{
    QTemporaryDir emptyAssets;
    QVERIFY(emptyAssets.isValid());
    qputenv("MOVREL_ASSETS", emptyAssets.path().toUtf8());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The file types could not be imported")));
    // The call still returns true although the import failed: the set-up did run, and the
    // Downloads folder below shows that the other steps were carried out.
    QVERIFY(FirstRunSetup());
    QVERIFY(groupNames().isEmpty());
    // Without its file types the set-up is not marked done, so the next start completes it.
    QVERIFY(storedVersion().empty());
    QVERIFY(mv::directoryExists(mv::programDataFolder() + "Downloads/"));

    // Brings the real assets folder back in the middle of the test, so the next call finds the
    // file types and can store the version.
    cleanup();
    QVERIFY(FirstRunSetup());
    QCOMPARE(groupNames().mid(0, 2), (QStringList{QStringLiteral("HTML"), QStringLiteral("Images")}));
    QVERIFY(!FirstRunSetup());
}

MOVREL_TEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
