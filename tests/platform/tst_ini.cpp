// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <limits>

#include <QDir>

#include "platform/MVFiles.h"
#include "platform/MVIni.h"

#include <sys/stat.h>
#include "tests/fixtures/TestHome.h"

using mv::IniFile;

namespace
{

// Only builds the path, so a test can begin without a file. The name is appended directly, which
// needs a home path that ends in a slash.
std::string iniPath(const std::string &name = "file.ini")
{
    return mv::test::home().path() + name;
}

// Writes the text byte for byte, so each test picks its own line endings and encoding. The QVERIFY
// macros cannot be used in a function that returns a string, hence qFatal(), which ends the whole
// program.
std::string makeFile(const std::string &text, const std::string &name = "file.ini")
{
    std::string path = iniPath(name);
    if (!mv::writeFileAtomic(path, text).ok())
        qFatal("cannot write %s", path.c_str());
    return path;
}

// A file that cannot be read gives a text no test expects, so the comparison fails and shows the
// cause.
std::string fileText(const std::string &path)
{
    return mv::readWholeFile(path).valueOr("<missing>");
}

// Splits at CR LF only: a lone LF stays inside its line and spoils the comparison, which proves
// that save() wrote CR LF throughout. "a\r\n\r\nb" gives "a", "" and "<unterminated>b".
std::vector<std::string> splitCrLf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // After a final CR LF, start equals the size and nothing is added; otherwise the rest is
    // marked, so a missing last line end is noticed.
    if (start != text.size())
        lines.push_back("<unterminated>" + text.substr(start));
    return lines;
}

} // namespace

// Task and profile files: INI files with the rules of the Windows profile-string functions.
class TestIni : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. The tests share the name
    // file.ini: a [Profile] section left by quotedCommaTextRoundTrips() would break the section
    // list in lineBreaksCannotInjectKeys().
    void init() { mv::test::home().renew(); }

    void valuesAreReadVerbatim_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Depth=3"
                               << "Depth"
                               << "3";
        // Blanks and tabs are dropped around both the key and the value, but the blank inside each
        // stays.
        QTest::newRow("blanks around") << "  Task Name \t=  my site  \t"
                                       << "task name"
                                       << "my site";
        // The Windows call strips a pair of quotes around a whole value; here they are part of the
        // value and must survive.
        QTest::newRow("whole value quoted") << "Comment=\"quoted whole\""
                                            << "Comment"
                                            << "\"quoted whole\"";
        QTest::newRow("comma text") << "URL Filters Exclude=[AL]cgi-bin,\"[PL]print,preview\""
                                    << "url filters exclude"
                                    << "[AL]cgi-bin,\"[PL]print,preview\"";
        QTest::newRow("single quoted rule") << "URL Filters Include=\"[RL]img logo\""
                                            << "URL Filters Include"
                                            << "\"[RL]img logo\"";
        // Only the first equals sign separates key from value.
        QTest::newRow("equals in value") << "URL=http://h/?a=b&c=d"
                                         << "URL"
                                         << "http://h/?a=b&c=d";
        // A key with nothing behind the equals sign still exists and reads as "", not as the
        // fallback.
        QTest::newRow("empty value") << "Schedule="
                                     << "Schedule"
                                     << "";
        // A semicolon starts a comment only at the beginning of a line.
        QTest::newRow("semicolon kept") << "Comment=a;b"
                                        << "COMMENT"
                                        << "a;b";
    }

    void valuesAreReadVerbatim()
    {
        QFETCH(QString, line);
        QFETCH(QString, key);
        IniFile ini(makeFile("[Task]\r\n" + line.toStdString() + "\r\n"));
        QVERIFY(ini.existed());
        QVERIFY(ini.valueExists("TASK", key.toStdString()));
        // No row expects the text "<fallback>", so a key that was not found cannot pass. Section
        // and key are spelled in another case than in the file to show that case does not matter.
        QTEST(QString::fromStdString(ini.readString("task", key.toStdString(), "<fallback>")), "value");
    }

    void firstOccurrenceWins()
    {
        // [TASK] repeats [Task] in another case. Its keys are not merged into the first section,
        // not even Extra, which the first one lacks.
        IniFile ini(makeFile("[Task]\nName=first\nname=second\n[Other]\nName=other\n[TASK]\nName=third\nExtra=x\n"));
        QCOMPARE(ini.readString("Task", "Name", ""), std::string("first"));
        QCOMPARE(ini.readString("Task", "Extra", "none"), std::string("none")); // only the first section counts
        QCOMPARE(ini.sections(), (std::vector<std::string>{"Task", "Other"}));
        QCOMPARE(ini.keys("task"), (std::vector<std::string>{"Name"}));
        QCOMPARE(ini.readString("Missing", "Name", "fb"), std::string("fb"));
        QVERIFY(!ini.sectionExists("Nope"));
    }

    void lineEndingsAndComments()
    {
        // A lone CR, a lone LF and CR LF each end a line, and the last line counts without any
        // ending. A comment may stand before the first section or between keys.
        IniFile ini(makeFile("; comment=not a key\r\n[A]\rOne=1\nTwo=2\r\n;Three=3\r\nFour=4"));
        QCOMPARE(ini.keys("A"), (std::vector<std::string>{"One", "Two", "Four"}));
        QCOMPARE(ini.readString("A", "Four", ""), std::string("4"));
        QVERIFY(!ini.valueExists("A", "Three"));
    }

    void writeLeavesOtherLinesAsTheyWere()
    {
        // All lines end in a bare LF here; save() turns them into CR LF but leaves blanks, quotes
        // and lines that are no keys alone.
        const std::string original = "; made by an older copy\n"
                                     "[Task]\n"
                                     "Task Name = old  \n"
                                     "  Comment=\"keep me\"   \n"
                                     "\n"
                                     "[Profile]\n"
                                     "Depth=3\n"
                                     "odd line without equals\n"
                                     "\n";
        std::string path = makeFile(original);
        IniFile ini(path);
        // The line is written anew as "Task Name=new", so the blanks around the equals sign and
        // behind the old value go.
        ini.writeString("TASK", "task name", "new");     // an existing key keeps its place and spelling
        // Status lands directly behind Comment and before the blank line, which keeps separating
        // the two sections.
        ini.writeString("Task", "Status", "1");          // a new key goes behind the section's last key
        ini.writeString("Schedule", "Next", "12/30/99"); // a new section goes at the end
        QVERIFY(ini.save().ok());
        QCOMPARE(splitCrLf(fileText(path)),
                 (std::vector<std::string>{"; made by an older copy",
                                           "[Task]",
                                           "Task Name=new",
                                           "  Comment=\"keep me\"   ",
                                           "Status=1",
                                           "",
                                           "[Profile]",
                                           "Depth=3",
                                           "odd line without equals",
                                           "",
                                           "[Schedule]",
                                           "Next=12/30/99"}));
        IniFile again(path);
        QCOMPARE(again.readString("Task", "Comment", ""), std::string("\"keep me\""));
        QCOMPARE(again.readString("Schedule", "next", ""), std::string("12/30/99"));
    }

    // save() puts a new file in the place of the old one, so the inode number shows whether it
    // wrote: it stays the same for an equal value and differs after a real change.
    void unchangedFileIsNotRewritten()
    {
        const std::string path = mv::test::home().path() + "same.ini";
        QVERIFY(mv::writeFileAtomic(path, "; kept\r\n[A]\r\nx=1\r\n").ok());
        struct stat before {
        }, after {};
        QCOMPARE(::stat(path.c_str(), &before), 0);
        {
            mv::IniFile ini(path);
            // Writing a value equal to the stored one must not mark the file as changed.
            ini.writeString("A", "x", "1"); // the same value
            QVERIFY(ini.save().ok());
        }
        QCOMPARE(::stat(path.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        mv::IniFile ini(path);
        ini.writeString("A", "x", "2");
        QVERIFY(ini.save().ok());
        QCOMPARE(::stat(path.c_str(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(mv::IniFile(path).readString("A", "x", ""), std::string("2"));
    }

    void quotedCommaTextRoundTrips()
    {
        // The second item is quoted because it holds a comma. Writing must neither add quotes nor
        // double the ones there, or the list would be split differently when read back.
        const std::string rules = "[AL]cgi-bin,\"[PL]print,preview\"";
        IniFile ini(iniPath());
        ini.writeString("Profile", "URL Filters Exclude", rules);
        ini.writeString("Profile", "URL Filters Include", "\"[RL]img logo\"");
        QVERIFY(ini.save().ok());
        IniFile again(iniPath());
        QCOMPARE(again.readString("Profile", "URL Filters Exclude", ""), rules);
        QCOMPARE(again.readString("Profile", "URL Filters Include", ""), std::string("\"[RL]img logo\""));
    }

    void lineBreaksCannotInjectKeys()
    {
        // A start page title is outside text: its line breaks must not become keys or sections.
        IniFile ini(iniPath());
        ini.writeString("Task", "Start Page Title", "Home\r\n[Profile]\nDepth=99");
        ini.writeString("Task", "URL", "http://h/");
        QVERIFY(ini.save().ok());
        IniFile again(iniPath());
        QCOMPARE(again.sections(), std::vector<std::string>{"Task"});
        // Each CR or LF becomes one blank: "\r\n" after Home gives two, the "\n" after [Profile]
        // gives one. The rest of the title stays on the line as plain text.
        QCOMPARE(again.readString("Task", "Start Page Title", ""), std::string("Home  [Profile] Depth=99"));
        QCOMPARE(again.readString("Task", "URL", ""), std::string("http://h/"));
    }

    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("expected"); // with the fallback -5
        QTest::newRow("decimal") << "42" << 42LL;
        QTest::newRow("negative") << "-7" << -7LL;
        QTest::newRow("hex 0x") << "0x1F" << 31LL;
        QTest::newRow("hex $") << "$10" << 16LL;
        QTest::newRow("beyond 32 bits") << "4294967296000" << 4294967296000LL;
        // The lowest 64-bit value must be accepted, though its digits without the sign would not
        // fit the signed type.
        QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qlonglong>::min();
        // One more than the highest 64-bit value: the result is the fallback, neither wrapped
        // round nor cut to the limit.
        QTest::newRow("overflow") << "9223372036854775808" << -5LL;
        // The whole text has to be a number; the leading 12 is not taken.
        QTest::newRow("trailing text") << "12abc" << -5LL;
        QTest::newRow("empty") << "" << -5LL;
        QTest::newRow("sign only") << "-" << -5LL;
    }

    void integers()
    {
        QFETCH(QString, text);
        IniFile ini(makeFile("[N]\r\nValue=" + text.toStdString() + "\r\n"));
        // No row holds the number -5 itself, so that result can only be the fallback.
        QTEST(static_cast<qlonglong>(ini.readInteger("N", "Value", -5)), "expected");
    }

    void integersAndBooleansRoundTrip()
    {
        IniFile ini(iniPath());
        // More than 32 bits can hold, so a narrower type on the way out or in would show.
        ini.writeInteger("Task", "Total Bytes", 5000000000LL);
        ini.writeBool("Task", "Intranet Mode", true);
        ini.writeBool("Task", "Can Update", false);
        QVERIFY(ini.save().ok());
        QVERIFY(fileText(iniPath()).find("Intranet Mode=1\r\nCan Update=0\r\n") != std::string::npos);
        // The saved text ends in CR LF and Task is its only section, so the appended lines become
        // keys of Task.
        IniFile again(makeFile(fileText(iniPath()) + "Two=2\r\nWord=true\r\n"));
        QCOMPARE(again.readInteger("Task", "Total Bytes", 0), 5000000000LL);
        // Here and in the next line the fallback is the opposite of the stored value, so a key
        // that is not read fails the test.
        QVERIFY(again.readBool("Task", "Intranet Mode", false));
        QVERIFY(!again.readBool("Task", "Can Update", true));
        QVERIFY(again.readBool("Task", "Two", false)); // any non-zero number is true
        QVERIFY(again.readBool("Task", "Word", true)); // no number: the fallback
        // Word is asked for with both fallbacks, since a single call could not tell the fallback
        // from a parsed "true".
        QVERIFY(!again.readBool("Task", "Word", false));
        QVERIFY(!again.readBool("Task", "Missing", false));
    }

    void deleteKeysAndSections()
    {
        // X appears twice within the first section, and [a] repeats the section [A] in another
        // case.
        std::string path = makeFile("[A]\r\nX=1\r\nY=2\r\nx=3\r\n[B]\r\nZ=1\r\n[a]\r\nW=1\r\n");
        IniFile ini(path);
        ini.deleteKey("a", "x"); // the duplicate goes too, so nothing shows through
        QVERIFY(!ini.valueExists("A", "X"));
        QCOMPARE(ini.readString("A", "Y", ""), std::string("2"));
        ini.eraseSection("B");
        QVERIFY(ini.save().ok());
        QCOMPARE(fileText(path), std::string("[A]\r\nY=2\r\n[a]\r\nW=1\r\n"));
        // Erasing takes every section of that name: if only the first went, [a] with W=1 would
        // remain in the list. This change is not saved.
        ini.eraseSection("A");
        QVERIFY(ini.sections().empty());
    }

    void missingFileAndFolder()
    {
        // Neither the file nor its folders are there yet. Reading gives fallbacks without an
        // error, and save() creates the folders on the way.
        std::string path = iniPath("Tasks/General/site.mvt");
        IniFile ini(path);
        QVERIFY(!ini.existed());
        QVERIFY(ini.sections().empty());
        QCOMPARE(ini.readInteger("Task", "Status", 4), 4LL);
        ini.writeString("Task", "URL", "http://h/");
        QVERIFY(ini.save().ok());
        QCOMPARE(fileText(path), std::string("[Task]\r\nURL=http://h/\r\n"));
        // Hidden files are listed too, so that a temporary file with a leading dot would also be
        // found.
        QCOMPARE(QDir(QString::fromStdString(mv::extractFilePath(path))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("site.mvt")}); // no temporary file left
        // A new object is needed, as existed() tells what was found when the object was made.
        QVERIFY(IniFile(path).existed());
    }

    void legacyWindows1252File()
    {
        // These bytes are not valid UTF-8, so the file is read as Windows-1252, where E9 is é, 80
        // is € and B6 is ¶. Callers get UTF-8 in either case.
        std::string path = makeFile("[Task]\r\nComment=Caf\xe9 \x80 \xb6\r\n");
        IniFile ini(path);
        QCOMPARE(ini.readString("Task", "Comment", ""), std::string("Café € ¶"));
        ini.writeString("Task", "Status", "0");
        QVERIFY(ini.save().ok());
        // The whole file is saved as UTF-8, including the Comment line that was not written to.
        // With the old bytes kept there, one file would mix two encodings.
        QCOMPARE(fileText(path), std::string("[Task]\r\nComment=Café € ¶\r\nStatus=0\r\n"));
    }
};

MOVREL_TEST_MAIN(TestIni)
#include "tst_ini.moc"
