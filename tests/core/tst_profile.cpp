// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "tests/fixtures/TestHome.h"

// Profiles, their files and the store that holds the file-type groups.
#include <QStringList>

#include "core/TMVApp.h"
#include "core/TMVProfile.h"
#include "platform/MVFiles.h"
#include "platform/MVIni.h"
#include "platform/MVRegistry.h"

namespace
{

// Turns the profile's string vectors into a QStringList, so that one QCOMPARE checks length, order
// and text and reports the first entry that differs. The bytes are read as UTF-8.
QStringList qList(const std::vector<std::string> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << QString::fromStdString(item);
    return out;
}

std::vector<std::string> stdList(const QStringList &items)
{
    std::vector<std::string> out;
    for (const auto &item : items)
        out.push_back(item.toStdString());
    return out;
}

// Splits on LF and then drops one CR per line, so CRLF and LF files give the same list. A text
// that ends in a line break yields a last empty entry, and a file that cannot be read yields an
// empty list.
QStringList fileLines(const std::string &path)
{
    const auto text = mv::readWholeFile(path);
    if (!text)
        return {};
    QStringList lines = QString::fromStdString(text.value()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// Creates the folders first, since the tests start from a renewed home. A failed QVERIFY marks the
// test as failed but returns only from this helper, so the calling test goes on running.
void writeText(const std::string &path, const std::string &text)
{
    QVERIFY(mv::forceDirectories(mv::extractFilePath(path)));
    QVERIFY(mv::writeFileAtomic(path, text).ok());
}

} // namespace

// Profiles in their files, and the file-type groups of the settings store.
class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so no
    // row sees files left by another.
    void init();

    void newProfileIsEmpty();
    void onlyNameGivesKeyDefaults();
    void missingFileKeepsLists();
    // Qt Test pairs a _data slot with its test by name, so the two must be renamed together.
    void filterRulesRoundTrip_data();
    void filterRulesRoundTrip();
    void everyKeyRoundTripsInOrder();
    void outOfRangeValuesTakeDefaults_data();
    void outOfRangeValuesTakeDefaults();
    void otherSectionsUntouched();
    void emptyListValueLeavesListUnchanged();
    void fileTypeGroupsInStoreOrder();

private:
    // Nothing is put between the home path and "Profiles/", so home().path() has to end in a
    // separator. The folder itself is not created here; writeText or Save does that.
    std::string profilePath(const std::string &name) const
    {
        return mv::test::home().path() + "Profiles/" + name + ".mvp";
    }
};

void TestProfile::init()
{
    mv::test::home().renew();
    ResetApp();
}

// A profile that was never loaded holds zeros and false. These differ from the values Load fills
// in for absent keys (1, 2, -1, 1 and true), which the next test pins, so the two sets must not be
// merged.
void TestProfile::newProfileIsEmpty()
{
    const TMVProfile p;
    QCOMPARE(int(p.PageLocation), 0);
    QCOMPARE(int(p.ResourceLocation), 0);
    QCOMPARE(p.Depth, 0);
    QCOMPARE(int(p.AggressiveParser), 0);
    QCOMPARE(p.UseStartPageTitle, false);
    QVERIFY(p.FileTypes.empty() && p.ExcludeFilters.empty() && p.IncludeFilters.empty());
}

void TestProfile::onlyNameGivesKeyDefaults()
{
    const std::string path = profilePath("Only Name");
    writeText(path, "[Profile]\r\nProfile Name=Only Name\r\n");
    TMVProfile p;
    p.FileName = path;
    p.Load();
    QCOMPARE(QString::fromStdString(p.Name), QStringLiteral("Only Name"));
    QCOMPARE(int(p.PageLocation), 1);
    QCOMPARE(int(p.ResourceLocation), 2);
    QCOMPARE(p.Depth, -1);
    QCOMPARE(int(p.AggressiveParser), 1);
    QCOMPARE(p.UseStartPageTitle, true);
    QVERIFY(p.FileTypes.empty() && p.ExcludeFilters.empty() && p.IncludeFilters.empty());
    // One sum stands for four checks: it is 0 when all four limits are 0, and a single non-zero
    // limit would break it.
    QCOMPARE(p.PageSizeMin + p.PageSizeMax + p.ResourceSizeMin + p.ResourceSizeMax, int64_t(0));
}

// Loading from a path with no file still overwrites the name and the plain values: "Old" becomes
// empty and Depth becomes -1. The lists are kept as they were, and Load must not create the file.
void TestProfile::missingFileKeepsLists()
{
    TMVProfile p;
    p.FileName = profilePath("Nowhere");
    p.Name = "Old";
    p.FileTypes = {".htm"};
    p.ExcludeFilters = {"ads"};
    p.Load();
    QVERIFY(p.Name.empty());
    QCOMPARE(int(p.PageLocation), 1);
    QCOMPARE(p.Depth, -1);
    QCOMPARE(qList(p.FileTypes), QStringList{QStringLiteral(".htm")});
    QCOMPARE(qList(p.ExcludeFilters), QStringList{QStringLiteral("ads")});
    QVERIFY(!mv::fileExists(p.FileName));
}

void TestProfile::filterRulesRoundTrip_data()
{
    QTest::addColumn<QStringList>("exclude");
    QTest::addColumn<QStringList>("include");
    QTest::addColumn<QString>("excludeLine");
    QTest::addColumn<QString>("includeLine");
    // A comma or a blank forces quotes around a rule. "[AL]cgi-bin" has neither and stays bare,
    // while "[PL]print,preview" is quoted so that its comma is not taken for a separator.
    QTest::newRow("rule with a comma, rule with a blank")
        << QStringList{QStringLiteral("[AL]cgi-bin"), QStringLiteral("[PL]print,preview")}
        << QStringList{QStringLiteral("[RL]img logo")}
        << QStringLiteral("URL Filters Exclude=[AL]cgi-bin,\"[PL]print,preview\"")
        << QStringLiteral("URL Filters Include=\"[RL]img logo\"");
    // Quotes inside a rule are doubled and the whole rule is then wrapped: say "hi" becomes "say
    // ""hi""".
    QTest::newRow("quotes inside a rule")
        << QStringList{QStringLiteral("say \"hi\"")} << QStringList{QStringLiteral("plain")}
        << QStringLiteral("URL Filters Exclude=\"say \"\"hi\"\"\"") << QStringLiteral("URL Filters Include=plain");
    // An empty list is still written, as a key with nothing after the equals sign.
    QTest::newRow("untagged words") << QStringList{QStringLiteral("banner"), QStringLiteral("track")} << QStringList()
                                    << QStringLiteral("URL Filters Exclude=banner,track")
                                    << QStringLiteral("URL Filters Include=");
}

void TestProfile::filterRulesRoundTrip()
{
    QFETCH(QStringList, exclude);
    QFETCH(QStringList, include);
    QFETCH(QString, excludeLine);
    QFETCH(QString, includeLine);
    TMVProfile p;
    p.FileName = profilePath("Rules");
    p.Name = "Rules";
    p.ExcludeFilters = stdList(exclude);
    p.IncludeFilters = stdList(include);
    QVERIFY(p.Save().ok());

    // The raw lines are checked as well as the reloaded lists, because a quoting mistake made
    // alike in Save and Load would cancel out in the round trip. On failure the whole file is
    // printed.
    const QStringList lines = fileLines(p.FileName);
    QVERIFY2(lines.contains(excludeLine), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines.contains(includeLine), qPrintable(lines.join(QLatin1Char('\n'))));

    // A fresh profile is needed here: Load leaves a list alone when its value is empty, so
    // reloading into p would prove nothing for the row with no include rules.
    TMVProfile back;
    back.FileName = p.FileName;
    back.Load();
    QCOMPARE(qList(back.ExcludeFilters), exclude);
    QCOMPARE(qList(back.IncludeFilters), include);
}

// Each value set here differs from what Load supplies for an absent key, so a key lost by Save
// would show up as a mismatch after reloading.
void TestProfile::everyKeyRoundTripsInOrder()
{
    TMVProfile p;
    p.FileName = mv::test::home().path() + "deep/er/Full.mvp"; // Save makes the folders
    p.Name = "Full";
    p.FileTypes = {".htm", ".gif", ".PNG"};
    p.PageLocation = 0;
    p.ResourceLocation = 1;
    p.Depth = 3;
    p.AggressiveParser = 2;
    p.UseStartPageTitle = false;
    p.ExcludeFilters = {"[PL]print"};
    p.IncludeFilters = {"[AL]docs"};
    p.PageSizeMin = 1;
    p.PageSizeMax = 5'000'000'000; // more than 32 bits
    p.ResourceSizeMin = 3;
    p.ResourceSizeMax = 4;
    QVERIFY(p.Save().ok());

    // The order is part of the check, so a new key in Save must be added here at its place. "Max
    // URLs" is checked only for being written last, not for its value.
    const QStringList expectedKeys{QStringLiteral("Profile Name"),
                                   QStringLiteral("File Types"),
                                   QStringLiteral("Page Location"),
                                   QStringLiteral("Resource Location"),
                                   QStringLiteral("Depth"),
                                   QStringLiteral("Aggressive Parser"),
                                   QStringLiteral("Use Start Page Title"),
                                   QStringLiteral("URL Filters Exclude"),
                                   QStringLiteral("URL Filters Include"),
                                   QStringLiteral("Page File Size Min"),
                                   QStringLiteral("Page File Size Max"),
                                   QStringLiteral("Resource File Size Min"),
                                   QStringLiteral("Resource File Size Max"),
                                   QStringLiteral("Max URLs")};
    const mv::IniFile ini(p.FileName);
    QCOMPARE(qList(ini.keys(ProfileSection)), expectedKeys);
    QCOMPARE(QString::fromStdString(ini.readString(ProfileSection, "Use Start Page Title", "")), QStringLiteral("0"));
    QCOMPARE(QString::fromStdString(ini.readString(ProfileSection, "File Types", "")),
             QStringLiteral(".htm,.gif,.PNG"));

    TMVProfile back;
    back.FileName = p.FileName;
    back.Load();
    QCOMPARE(QString::fromStdString(back.Name), QStringLiteral("Full"));
    QCOMPARE(qList(back.FileTypes), qList(p.FileTypes));
    QCOMPARE(int(back.PageLocation), 0);
    QCOMPARE(int(back.ResourceLocation), 1);
    QCOMPARE(back.Depth, 3);
    QCOMPARE(int(back.AggressiveParser), 2);
    QCOMPARE(back.UseStartPageTitle, false);
    QCOMPARE(qList(back.ExcludeFilters), qList(p.ExcludeFilters));
    QCOMPARE(qList(back.IncludeFilters), qList(p.IncludeFilters));
    QCOMPARE(back.PageSizeMin, int64_t(1));
    QCOMPARE(back.PageSizeMax, int64_t(5'000'000'000));
    QCOMPARE(back.ResourceSizeMin, int64_t(3));
    QCOMPARE(back.ResourceSizeMax, int64_t(4));
}

void TestProfile::outOfRangeValuesTakeDefaults_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("pageLocation");
    QTest::addColumn<int>("aggressive");
    QTest::addColumn<int>("depth");
    // Each row writes a single odd key, and the other two columns then expect the defaults for
    // absent keys: 1, 1 and -1.
    QTest::newRow("location beyond anywhere") << QStringLiteral("Page Location=7") << 1 << 1 << -1;
    QTest::newRow("negative location") << QStringLiteral("Page Location=-1") << 1 << 1 << -1;
    QTest::newRow("parser mode beyond whole page") << QStringLiteral("Aggressive Parser=300") << 1 << 1 << -1;
    QTest::newRow("depth below all levels") << QStringLiteral("Depth=-5") << 1 << 1 << -1;
    // Too large a depth is clamped to the highest 32-bit value instead of falling back to -1.
    // Keeping just the low 32 bits would give 1215752191, which this row would catch.
    QTest::newRow("depth beyond 32 bits") << QStringLiteral("Depth=99999999999") << 1 << 1 << 2147483647;
    QTest::newRow("not a number") << QStringLiteral("Depth=deep") << 1 << 1 << -1;
}

void TestProfile::outOfRangeValuesTakeDefaults()
{
    QFETCH(QString, line);
    QFETCH(int, pageLocation);
    QFETCH(int, aggressive);
    QFETCH(int, depth);
    const std::string path = profilePath("Odd");
    writeText(path, "[Profile]\r\nProfile Name=Odd\r\n" + line.toStdString() + "\r\n");
    TMVProfile p;
    p.FileName = path;
    p.Load();
    QCOMPARE(int(p.PageLocation), pageLocation);
    QCOMPARE(int(p.AggressiveParser), aggressive);
    QCOMPARE(p.Depth, depth);
}

// A profile can also live as one section of a larger file. Save must replace the values in that
// section and leave the sections before and after it as they were.
void TestProfile::otherSectionsUntouched()
{
    const std::string path = mv::test::home().path() + "Tasks/General/site.mvt";
    writeText(path,
              "; written by hand\r\n[Task]\r\nTask Name=site\r\nURL=http://127.0.0.1/\r\n"
              "[Profile]\r\nProfile Name=Old\r\nDepth=2\r\n[Extra]\r\nKeep=yes\r\n");
    TMVProfile p;
    p.FileName = path;
    p.Load();
    QCOMPARE(p.Depth, 2);
    p.Name = "Custom";
    p.Depth = 5;
    QVERIFY(p.Save().ok());

    // Opened only after Save, so that it reads the new contents.
    const mv::IniFile ini(path);
    QCOMPARE(QString::fromStdString(ini.readString("Task", "Task Name", "")), QStringLiteral("site"));
    QCOMPARE(QString::fromStdString(ini.readString("Task", "URL", "")), QStringLiteral("http://127.0.0.1/"));
    QCOMPARE(QString::fromStdString(ini.readString("Extra", "Keep", "")), QStringLiteral("yes"));
    QCOMPARE(QString::fromStdString(ini.readString(ProfileSection, "Profile Name", "")), QStringLiteral("Custom"));
    QCOMPARE(ini.readInteger(ProfileSection, "Depth", 0), int64_t(5));
    // Read as raw text, since a comment line is not a key that readString could return.
    QCOMPARE(fileLines(path).first(), QStringLiteral("; written by hand"));
}

// A key that is present but empty acts like an absent one for lists: the entries already in the
// profile stay. Code that wants the file's empty list has to load into a new profile.
void TestProfile::emptyListValueLeavesListUnchanged()
{
    const std::string path = profilePath("Empty Lists");
    writeText(path, "[Profile]\r\nProfile Name=Empty Lists\r\nFile Types=\r\nURL Filters Exclude=\r\n");
    TMVProfile p;
    p.FileName = path;
    p.FileTypes = {".htm", ".html"};
    p.ExcludeFilters = {"[AL]cgi-bin"};
    p.Load();
    QCOMPARE(qList(p.FileTypes), (QStringList{QStringLiteral(".htm"), QStringLiteral(".html")}));
    QCOMPARE(qList(p.ExcludeFilters), QStringList{QStringLiteral("[AL]cgi-bin")});
}

void TestProfile::fileTypeGroupsInStoreOrder()
{
    // Both vectors start with an entry to show that FileTypeGroups replaces their contents instead
    // of appending, even when there is nothing to read.
    std::vector<std::string> names{"stale"}, extensions{"stale"};
    TMVProfile::FileTypeGroups(names, extensions);
    QVERIFY(names.empty() && extensions.empty()); // no File Types key: no groups

    // The names are deliberately out of alphabetical order: sorting would give Audio, HTML, Zebra
    // and fail the check below.
    QVERIFY(mv::RegistryStore::instance()
                .importRegText("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel\\File Types]\r\n"
                               "\"Zebra\"=\".zz;\"\r\n\"HTML\"=\".htm;.html;\"\r\n\"Audio\"=\".mp3;.wav;\"\r\n")
                .ok());
    TMVProfile::FileTypeGroups(names, extensions);
    QCOMPARE(qList(names), (QStringList{QStringLiteral("Zebra"), QStringLiteral("HTML"), QStringLiteral("Audio")}));
    // Entry i belongs to name i, so both vectors must keep the same order. The extensions come
    // back as the stored text, with the semicolons and the trailing one intact, not split up.
    QCOMPARE(qList(extensions),
             (QStringList{QStringLiteral(".zz;"), QStringLiteral(".htm;.html;"), QStringLiteral(".mp3;.wav;")}));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
MOVREL_TEST_MAIN(TestProfile)
#include "tst_profile.moc"
