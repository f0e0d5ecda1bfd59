// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <chrono>
#include <cstdlib>
#include <thread>

#include <QDir>
#include <QProcess>

#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVRegistry.h"
#include "tests/fixtures/TestHome.h"

#include <sys/stat.h>

using mv::RegistryStore;
using mv::RegValue;

namespace
{

// Spelled with the full root name and no trailing backslash, so a test can append to it in two
// ways: Settings + "\\FormMovrel" names a subkey, while Settings + "Other" names a sibling key
// that merely starts with the same letters.
const std::string Settings = "HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel\\Settings";
const std::string FileTypes = "HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel\\File Types";
// Shared by the parent and the child process, so the two-process test expects 2 * 200 = 400 values
// at the end.
constexpr int ValuesPerWriter = 200;

// Worked out on each call, so it follows the current test home. The file name is appended
// directly, which relies on path() ending in a slash.
std::string storePath()
{
    return mv::test::home().path() + "store.reg";
}

// A value as short text, so that tables can state what they expect: s:text, d:number, b:hex.
QString describe(const std::optional<RegValue> &v)
{
    // A missing value gets its own word, so a table can tell it from an empty string ("s:") or
    // empty binary data ("b:").
    if (!v)
        return QStringLiteral("absent");
    switch (v->type) {
    case mv::RegType::String:
        // fromStdString() decodes UTF-8, so bytes that are not valid UTF-8 would not survive this.
        // Tests on such values compare the text member directly.
        return QStringLiteral("s:") + QString::fromStdString(v->text);
    case mv::RegType::DWord:
        return QStringLiteral("d:") + QString::number(v->number);
    case mv::RegType::Binary:
        // Lower-case hex without separators: the bytes 01 00 ff become "b:0100ff".
        return QStringLiteral("b:") + QString::fromLatin1(QByteArray::fromStdString(v->bytes).toHex());
    }
    // Reached only if the type is none of the three above. The switch has no default, so a
    // compiler can warn when an enumerator is added and not handled here.
    return {};
}

// Keeps the order in which values() yields the entries; the ordering tests compare this list
// directly.
QStringList names(RegistryStore &store, const std::string &key)
{
    QStringList out;
    for (const auto &[name, value] : store.values(key))
        out << QString::fromStdString(name);
    return out;
}

// Waits (bounded) until the store holds the value; used by the child writer.
bool waitForValue(RegistryStore &store, const std::string &name)
{
    // A steady clock, so a change of the system time can neither shorten nor prolong the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The awaited value comes from another process, so this loop ends only if value() notices
    // changes made to the file after this store first read it.
    while (!store.value(Settings, name)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The child side of the two-process test: writes its values while the parent writes others.
[[noreturn]] void writeAsChild(const std::string &path)
{
    // The child works on the path handed over by the parent, so it drops the folder of its own
    // test home before it opens the store.
    QDir(QString::fromStdString(mv::test::home().path())).removeRecursively();
    RegistryStore store(path);
    // First half of a handshake: child0 tells the parent that the child is running, then the child
    // waits for parent0. Both loops therefore run at about the same time, which is what makes the
    // writes compete for the file.
    bool ok = store.setValue(Settings, "child0", RegValue::ofDWord(0)).ok() && waitForValue(store, "parent0");
    // Starts at 1 because child0 is already written. The first failed write ends the loop and
    // turns into exit code 1.
    for (int i = 1; i < ValuesPerWriter && ok; ++i)
        ok = store.setValue(Settings, "child" + std::to_string(i), RegValue::ofDWord(static_cast<uint32_t>(i))).ok();
    // Leaves the process here so that the child never goes on to run the tests itself. The exit
    // code is how the parent learns whether each write succeeded.
    std::exit(ok ? 0 : 1);
}

} // namespace

// The settings store: typed values in one REGEDIT4 file shared by several processes, and the
// importer of registry export files.
class TestRegistry : public QObject
{
    Q_OBJECT

public:
    // The test binary doubles as its own helper process. With MOVREL_CHILD_JOB set to
    // "registry-writer", construction runs writeAsChild(), which does not return, so no test slot
    // is reached. In a normal run the variable is unset and construction simply continues.
    TestRegistry()
    {
        if (qEnvironmentVariable("MOVREL_CHILD_JOB") == QLatin1String("registry-writer"))
            writeAsChild(qEnvironmentVariable("MOVREL_CHILD_FILE").toStdString());
    }

private slots:
    // Qt Test calls init() before each test function and also before each data row, so stores do
    // not carry over. unwritableStoreFails() depends on this, as it expects that no store.reg
    // exists.
    void init() { mv::test::home().renew(); }

    void typedValuesPersist()
    {
        {
            // The inner scope destroys this store before the next one opens the file, so nothing
            // below can be answered from its memory.
            RegistryStore store(storePath());
            QVERIFY(store.setValue(Settings, "Skin", RegValue::ofString("Dark \"Blue\" C:\\skins")).ok());
            QVERIFY(store.setValue(Settings, "Connections", RegValue::ofDWord(10)).ok());
            // The length is given explicitly because the data contains a zero byte; built from the
            // bare literal, the string would end after 01.
            QVERIFY(store.setValue(Settings, "ProxyEnable", RegValue::ofBinary(std::string("\x01\x00\xff", 3))).ok());
            // An empty name addresses the default value of the key, which the file writes as @.
            QVERIFY(store.setValue(Settings, "", RegValue::ofString("default")).ok());
            QVERIFY(store.setValue(Settings, "Comment", RegValue::ofString("two\r\nlines")).ok());
            // A lone e9 byte is not valid UTF-8, so this checks that the store neither rejects nor
            // converts such text.
            QVERIFY(store.setValue(Settings, "Raw", RegValue::ofString(std::string("caf\xe9", 4))).ok());
        }
        RegistryStore again(storePath()); // a fresh object reads only the file
        QCOMPARE(describe(again.value(Settings, "Skin")), QStringLiteral("s:Dark \"Blue\" C:\\skins"));
        QCOMPARE(describe(again.value(Settings, "Connections")), QStringLiteral("d:10"));
        QCOMPARE(describe(again.value(Settings, "ProxyEnable")), QStringLiteral("b:0100ff"));
        QCOMPARE(describe(again.value(Settings, "")), QStringLiteral("s:default"));
        QCOMPARE(describe(again.value(Settings, "Comment")), QStringLiteral("s:two\r\nlines"));
        QCOMPARE(again.value(Settings, "Raw")->text, std::string("caf\xe9", 4)); // bytes kept as they were
        // Key paths and value names ignore case; the root may be abbreviated or left out.
        QCOMPARE(describe(again.value("hkcu\\SOFTWARE\\halvermont\\movrel\\settings", "CONNECTIONS")),
                 QStringLiteral("d:10"));
        QCOMPARE(describe(again.value("\\Software\\Halvermont\\Movrel\\Settings\\", "connections")),
                 QStringLiteral("d:10"));
        // No value was ever set in this key; it exists because setting a value creates the parent
        // keys as well.
        QVERIFY(again.keyExists("HKEY_CURRENT_USER\\Software\\Halvermont"));
        QVERIFY(!again.keyExists(Settings + "\\FormMovrel"));
        QVERIFY(!again.value(Settings, "Missing"));
        // The same path under another root is a different key. Only a path without a root falls
        // back to HKEY_CURRENT_USER.
        QVERIFY(!again.value("HKEY_CLASSES_ROOT\\Software\\Halvermont\\Movrel\\Settings", "Connections"));
    }

    void fileIsRegedit4Text()
    {
        RegistryStore store(storePath());
        QVERIFY(store.setValue(Settings, "Name", RegValue::ofString("a\\b \"c\"")).ok());
        QVERIFY(store.setValue(Settings, "Connections", RegValue::ofDWord(10)).ok());
        QVERIFY(store.setValue(Settings, "Flag", RegValue::ofBinary("\x01\x02")).ok());
        QVERIFY(store.setValue(Settings, "", RegValue::ofString("x")).ok());
        // Every parent key gets its own section even without values, and a blank line closes each
        // section. Values follow in the order they were set, so @ comes last here. Backslashes and
        // quotes are escaped with a backslash, and 10 is written as eight lower-case hex digits,
        // 0000000a.
        std::string expected = "REGEDIT4\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Halvermont]\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel]\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel\\Settings]\r\n"
                               "\"Name\"=\"a\\\\b \\\"c\\\"\"\r\n"
                               "\"Connections\"=dword:0000000a\r\n"
                               "\"Flag\"=hex:01,02\r\n"
                               "@=\"x\"\r\n\r\n";
        QCOMPARE(mv::readWholeFile(storePath()).value(), expected);
        // exportText() must yield exactly the bytes of the file, header included.
        QCOMPARE(store.exportText(), expected);
    }

    void insertionOrderSurvivesRewrites()
    {
        RegistryStore store(storePath());
        for (const char *name : {"HTML", "Images", "Archives"})
            QVERIFY(store.setValue(FileTypes, name, RegValue::ofString(".x;")).ok());
        // Matches the existing "Images" despite the different case. The value is replaced, but the
        // entry keeps its place and its first spelling.
        QVERIFY(store.setValue(FileTypes, "images", RegValue::ofString(".gif;.png;")).ok());
        const QStringList order{QStringLiteral("HTML"), QStringLiteral("Images"), QStringLiteral("Archives")};
        QCOMPARE(names(store, FileTypes), order);
        RegistryStore reader(storePath());
        QCOMPARE(names(reader, FileTypes), order);
        QCOMPARE(describe(reader.value(FileTypes, "Images")), QStringLiteral("s:.gif;.png;"));
        // A value that was deleted and written again counts as new: it goes last.
        QVERIFY(store.deleteValue(FileTypes, "HTML"));
        QVERIFY(store.setValue(FileTypes, "HTML", RegValue::ofString(".htm;")).ok());
        // This reader loaded the file before the delete and the rewrite, so the new order also
        // shows that it picks up later changes.
        QCOMPARE(names(reader, FileTypes),
                 (QStringList{QStringLiteral("Images"), QStringLiteral("Archives"), QStringLiteral("HTML")}));
    }

    void deleteValuesAndKeys()
    {
        RegistryStore store(storePath());
        QVERIFY(store.setValue(Settings, "A", RegValue::ofDWord(1)).ok());
        QVERIFY(store.setValue(Settings + "\\FormMovrel", "Left", RegValue::ofDWord(5)).ok());
        QVERIFY(store.setValue(Settings + "\\FormMovrel\\Deeper", "X", RegValue::ofDWord(5)).ok());
        // Shares the prefix "Settings" without being below it. Deleting keys by plain text
        // comparison would risk taking such neighbours along.
        QVERIFY(store.setValue(Settings + "Other", "B", RegValue::ofDWord(2)).ok());
        // Lists direct children by their bare names: neither FormMovrel nor Deeper, which lie
        // further down, appears.
        QCOMPARE(store.subKeys("HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel"),
                 (std::vector<std::string>{"Settings", "SettingsOther"}));
        // deleteValue() returns false when there was nothing to delete, and the next call shows
        // that it ignores case like the lookups do.
        QVERIFY(!store.deleteValue(Settings, "Missing"));
        QVERIFY(store.deleteValue(Settings, "a"));
        QVERIFY(!store.value(Settings, "A"));
        // Takes the whole subtree, Deeper included. The second attempt returns false because the
        // key is gone by then.
        QVERIFY(store.deleteKey(Settings + "\\formmovrel"));
        QVERIFY(!store.deleteKey(Settings + "\\FormMovrel"));
        QVERIFY(!store.deleteKey("HKEY_CURRENT_USER")); // a root is not deleted
        RegistryStore reader(storePath());
        // Settings has lost its only value and its only subkey by now, yet an empty key goes on
        // existing until it is deleted itself.
        QVERIFY(reader.keyExists(Settings));
        QVERIFY(!reader.keyExists(Settings + "\\FormMovrel\\Deeper"));
        QVERIFY(reader.subKeys(Settings).empty());
        QCOMPARE(describe(reader.value(Settings + "Other", "B")), QStringLiteral("d:2")); // a look-alike name stays
    }

    void twoStoresOnOneFileLoseNothing()
    {
        RegistryStore a(storePath()), b(storePath());
        QVERIFY(a.setValue(Settings, "Seed", RegValue::ofDWord(0)).ok());
        QVERIFY(b.value(Settings, "Seed")); // b has now read the file once
        QVERIFY(a.setValue(Settings, "FromA", RegValue::ofString("a")).ok());
        // Each write has to take in what is on disk first. If b wrote out its earlier copy plus
        // FromB, the FromA value set just before would vanish.
        QVERIFY(b.setValue(Settings, "FromB", RegValue::ofString("b")).ok()); // b's copy is stale here
        QCOMPARE(describe(a.value(Settings, "FromB")), QStringLiteral("s:b"));
        QCOMPARE(describe(b.value(Settings, "FromA")), QStringLiteral("s:a"));
        QVERIFY(b.deleteValue(Settings, "FromA"));
        QVERIFY(!a.value(Settings, "FromA"));
        RegistryStore c(storePath());
        // Seed stays first and FromB follows; the deleted FromA leaves no trace in the file.
        QCOMPARE(names(c, Settings), (QStringList{QStringLiteral("Seed"), QStringLiteral("FromB")}));
    }

    void twoProcessesLoseNothing()
    {
        QProcess child;
        // Starts from a copy of the current environment, so the child keeps all the other settings
        // and gains just the two variables read by the constructor.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MOVREL_CHILD_JOB"), QStringLiteral("registry-writer"));
        env.insert(QStringLiteral("MOVREL_CHILD_FILE"), QString::fromStdString(storePath()));
        child.setProcessEnvironment(env);
        // Runs this same executable without arguments; the environment alone turns it into the
        // writer.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(30000));
        RegistryStore store(storePath());
        // Start together: the child goes on once it sees our first value.
        QTRY_VERIFY_WITH_TIMEOUT(store.value(Settings, "child0").has_value(), 60000);
        // The first pass writes parent0, which releases the child from waitForValue(). From then
        // on both processes write to the same file.
        for (int i = 0; i < ValuesPerWriter; ++i)
            QVERIFY(store.setValue(Settings, "parent" + std::to_string(i), RegValue::ofDWord(static_cast<uint32_t>(i)))
                        .ok());
        // Longer than the 60 seconds the child may wait for parent0, so a child that gives up can
        // still report exit code 1 itself.
        QVERIFY(child.waitForFinished(120000));
        // Checked before the exit code, which has no meaning if the process crashed.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        RegistryStore reader(storePath());
        // All names differ, so one lost write would leave fewer than 400 values.
        QCOMPARE(reader.values(Settings).size(), size_t(2 * ValuesPerWriter));
        for (int i = 0; i < ValuesPerWriter; ++i) {
            for (const char *who : {"parent", "child"}) {
                auto v = reader.value(Settings, who + std::to_string(i));
                // Each value holds its own index, for example parent17 holds 17, so mixed-up
                // contents are noticed as well as missing names.
                QVERIFY2(v && v->number == uint32_t(i), (who + std::to_string(i)).c_str());
            }
        }
    }

    void legacyStoreFileReadAsWindows1252()
    {
        // In Windows-1252 the byte e9 is é and 80 is the euro sign. Neither forms valid UTF-8
        // here.
        std::string text = "REGEDIT4\r\n\r\n[" + Settings + "]\r\n\"Last Category\"=\"Caf\xe9 \x80\"\r\n";
        QVERIFY(mv::writeFileAtomic(storePath(), text).ok());
        RegistryStore store(storePath());
        QCOMPARE(describe(store.value(Settings, "Last Category")), QStringLiteral("s:Café €"));
        // Setting an unrelated value rewrites the file, and the older text then comes out as
        // UTF-8: é as c3 a9 and the euro sign as e2 82 ac.
        QVERIFY(store.setValue(Settings, "Other", RegValue::ofDWord(1)).ok());
        QVERIFY(mv::readWholeFile(storePath()).value().find("\"Caf\xc3\xa9 \xe2\x82\xac\"") != std::string::npos);
    }

    void damagedStoreIsReadAndKept()
    {
        // Loading the store is more lenient than importing: a bad line does not cost the good
        // ones, whereas importRegText() refuses the whole text.
        std::string text = "REGEDIT4\r\n\r\n[" + Settings + "]\r\n\"Good\"=dword:00000001\r\nthis is garbage\r\n";
        QVERIFY(mv::writeFileAtomic(storePath(), text).ok());
        RegistryStore store(storePath());
        QCOMPARE(describe(store.value(Settings, "Good")), QStringLiteral("d:1"));
        QVERIFY(store.setValue(Settings, "New", RegValue::ofDWord(2)).ok());
        // After the write, the copy beside the store must match the damaged original byte for
        // byte, since the rewritten store need not contain the garbage line.
        QCOMPARE(mv::readWholeFile(storePath() + ".damaged").value(), text);
        QCOMPARE(describe(RegistryStore(storePath()).value(Settings, "Good")), QStringLiteral("d:1"));
    }

    void unwritableStoreFails()
    {
        // A plain file stands where the folder would have to be, so creating store.reg below it
        // fails whatever rights the user has. Permission bits would not stop a privileged user.
        QVERIFY(mv::writeFileAtomic(mv::test::home().path() + "blocker", "a file, not a folder").ok());
        RegistryStore store(mv::test::home().path() + "blocker/store.reg");
        QVERIFY(!store.setValue(Settings, "X", RegValue::ofDWord(1)).ok());
        // A failed write must not leave the value behind in memory, or the store would report
        // something that is not on disk.
        QVERIFY(!store.value(Settings, "X"));
        RegistryStore good(storePath());
        // Line breaks are refused in value names and key paths, although string values may contain
        // them, as typedValuesPersist() shows.
        QVERIFY(!good.setValue(Settings, "bad\nname", RegValue::ofDWord(1)).ok());
        QVERIFY(!good.setValue("HKEY_CURRENT_USER\\Soft\nware", "x", RegValue::ofDWord(1)).ok());
        QVERIFY(!mv::fileExists(storePath())); // refused before anything was written
    }

    void instanceFollowsMovrelHome()
    {
        RegistryStore &first = RegistryStore::instance();
        QCOMPARE(first.filePath(), mv::configFolder() + "registry.reg");
        QCOMPARE(&RegistryStore::instance(), &first);
        QVERIFY(first.setValue(Settings, "Where", RegValue::ofString("first")).ok());
        const QByteArray home = qgetenv("MOVREL_HOME");
        // The new folder is given without a trailing slash; the path expected below shows that the
        // separator gets added.
        qputenv("MOVREL_HOME", home + "/elsewhere");
        RegistryStore &second = RegistryStore::instance();
        // Put back before the checks, because a failing QVERIFY returns from the function at once
        // and would leave the changed variable to later tests.
        qputenv("MOVREL_HOME", home);
        // A different home yields a different object instead of redirecting the first, so
        // references handed out earlier stay valid. With the old home restored, instance() returns
        // the first object again.
        QVERIFY(&second != &first);
        QCOMPARE(second.filePath(), mv::test::home().path() + "elsewhere/registry.reg");
        QVERIFY(!second.value(Settings, "Where"));
        QCOMPARE(describe(first.value(Settings, "Where")), QStringLiteral("s:first")); // still usable
        QCOMPARE(&RegistryStore::instance(), &first);
    }

    void importRegText_data()
    {
        // Each row gives the text to import, the key and name to look up afterwards, and the
        // result in the notation of describe(). importRegText() sets Connections to 7 and Skin to
        // "Before" first, which the rows on deleting and merging build on.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QByteArray v4 = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel\\Settings]\r\n";
        const QString settings = QString::fromStdString(Settings);
        QTest::newRow("string") << v4 + "\"Skin\"=\"Default\"\r\n"
                                << settings << "Skin"
                                << "s:Default";
        QTest::newRow("escapes") << v4 + "\"A \\\"b\\\"\"=\"C:\\\\x \\\"y\\\"\"\r\n"
                                 << settings << "A \"b\""
                                 << "s:C:\\x \"y\"";
        QTest::newRow("unescaped backslash kept") << v4 + "\"P\"=\"C:\\Temp\"\r\n"
                                                  << settings << "P"
                                                  << "s:C:\\Temp";
        // Covers several freedoms at once: blanks around the equals sign, upper-case digits, a
        // trailing comment and a lookup in different case. 0000000A is 10.
        QTest::newRow("dword") << v4 + "\"Connections\" = dword:0000000A ; ten\r\n"
                               << settings << "connections"
                               << "d:10";
        QTest::newRow("default value") << v4 + "@=\"top\"\r\n"
                                       << settings << ""
                                       << "s:top";
        // A backslash at the end of a line continues the data, whether CR LF or a bare LF follows,
        // and the indentation is skipped. The three lines give 01 02 03 ff.
        QTest::newRow("hex continued") << v4 + "\"Bin\"=hex:01,02,\\\r\n  03,\\\n  ff\r\n"
                                       << settings << "Bin"
                                       << "b:010203ff";
        // No bytes is still a value, so the result is "b:" and not "absent".
        QTest::newRow("empty hex") << v4 + "\"Bin\"=hex:\r\n"
                                   << settings << "Bin"
                                   << "b:";
        // The typed hex forms are stored as plain binary; their bytes are not turned into text.
        QTest::newRow("hex(2) as bytes") << v4 + "\"E\"=hex(2):25,00,00,00\r\n"
                                         << settings << "E"
                                         << "b:25000000";
        QTest::newRow("hex(7) as bytes") << v4 + "\"M\"=hex(7):61,00,00,00\r\n"
                                         << settings << "M"
                                         << "b:61000000";
        // A blank line may precede the header, and comments may stand alone, be indented or follow
        // a key. The commented-out key and value must have no effect, so Skin ends up as "Yes".
        QTest::newRow("comments and blanks")
            << QByteArray("\r\nREGEDIT4\r\n; made by hand\r\n;[HKEY_CURRENT_USER\\X]\r\n"
                          "\r\n[HKEY_CURRENT_USER\\Software\\Halvermont\\Movrel\\Settings] ; c\r\n"
                          "  ; \"Skin\"=\"No\"\r\n\"Skin\"=\"Yes\"\r\n")
            << settings << "Skin"
            << "s:Yes";
        // The final line has no line end and must still be applied. A dword may also have fewer
        // than eight digits, and HKCU stands for the full root name.
        QTest::newRow("LF only, last line open")
            << QByteArray("REGEDIT4\n[HKCU\\Software\\T]\n\"N\"=dword:1") << "HKEY_CURRENT_USER\\Software\\T"
            << "N"
            << "d:1";
        QTest::newRow("v5 header") << QByteArray("Windows Registry Editor Version 5.00\r\n\r\n"
                                                 "[HKEY_CURRENT_USER\\Software\\T]\r\n\"N\"=\"v\"\r\n")
                                   << "HKEY_CURRENT_USER\\Software\\T"
                                   << "N"
                                   << "s:v";
        QTest::newRow("value deleted") << v4 + "\"Skin\"=-\r\n"
                                       << settings << "Skin"
                                       << "absent";
        // Removing a parent key also removes the Connections value set beforehand further down.
        // The value line under the deleted key is not an error, as the import must still succeed.
        QTest::newRow("key deleted") << QByteArray("REGEDIT4\r\n[-HKEY_CURRENT_USER\\Software\\Halvermont]\r\n"
                                                   "\"Ignored\"=\"in a deleted key\"\r\n")
                                     << settings << "Connections"
                                     << "absent";
        // An import merges into the key: values it does not mention keep their contents.
        QTest::newRow("other values stay") << v4 + "\"New\"=\"n\"\r\n"
                                           << settings << "Connections"
                                           << "d:7";
    }

    void importRegText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, name);
        RegistryStore store(storePath());
        QVERIFY(store.setValue(Settings, "Connections", RegValue::ofDWord(7)).ok());
        QVERIFY(store.setValue(Settings, "Skin", RegValue::ofString("Before")).ok());
        mv::Status s = store.importRegText(text.toStdString());
        QVERIFY2(s.ok(), s.error().c_str());
        // Reads through a fresh store, so the import has to have reached the file and not just the
        // importing object.
        QTEST(describe(RegistryStore(storePath()).value(key.toStdString(), name.toStdString())), "expected");
    }

    void importErrorsApplyNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        const QByteArray v4 = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n\"First\"=\"applied?\"\r\n";
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software\\T]\r\n") << 1;
        QTest::newRow("unknown root") << QByteArray("REGEDIT4\r\n\r\n[HKEY_NOWHERE\\T]\r\n") << 3;
        QTest::newRow("unclosed key") << v4 + "[HKEY_CURRENT_USER\\Software\\U\r\n" << 4;
        QTest::newRow("unclosed string") << v4 + "\"Skin\"=\"Default\r\n" << 4;
        QTest::newRow("no equals") << v4 + "\"Skin\" \"Default\"\r\n" << 4;
        // Nine hex digits, one more than a 32-bit number can hold.
        QTest::newRow("bad dword") << v4 + "\"N\"=dword:123456789\r\n" << 4;
        QTest::newRow("bad hex") << v4 + "\"B\"=hex:01,zz\r\n" << 4;
        QTest::newRow("bad type") << v4 + "\"B\"=qword:01\r\n" << 4;
        QTest::newRow("text after string") << v4 + "\"S\"=\"a\" b\r\n" << 4;
        // Blank lines count too: the empty line is 4 and the garbage is 5.
        QTest::newRow("garbage") << v4 + "\r\nnonsense\r\n" << 5;
        QTest::newRow("value before key") << QByteArray("REGEDIT4\r\n\"S\"=\"a\"\r\n") << 2;
        QTest::newRow("continued line counts from its start") << v4 + "\"B\"=hex:01,\\\r\n  02,\\\r\n  zz\r\n" << 4;
    }

    void importErrorsApplyNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        RegistryStore store(storePath());
        QVERIFY(store.setValue(Settings, "Keep", RegValue::ofDWord(1)).ok());
        // The full text is kept for comparison, so a stray key left by a failed import would show
        // up as well as a changed value.
        std::string before = store.exportText();
        mv::Status s = store.importRegText(text.toStdString());
        QVERIFY(!s.ok());
        QVERIFY2(s.error().starts_with("line " + std::to_string(line) + ":"), s.error().c_str());
        QCOMPARE(RegistryStore(storePath()).exportText(), before);
    }

    void importUnicodeExportFile()
    {
        RegistryStore store(storePath());
        QVERIFY(store.setValue(FileTypes, "Old", RegValue::ofString(".old;")).ok());
        mv::Status s = store.importRegFile(QFINDTESTDATA("../data/registry-v5.reg").toStdString());
        QVERIFY2(s.ok(), s.error().c_str());
        RegistryStore reader(storePath());
        // The value that was there before stays in front, and the imported ones follow in the
        // order of the file.
        QCOMPARE(names(reader, FileTypes),
                 (QStringList{QStringLiteral("Old"),
                              QStringLiteral("HTML"),
                              QStringLiteral("Images"),
                              QStringLiteral("Média"),
                              QStringLiteral("Path"),
                              QStringLiteral("Count"),
                              QStringLiteral("Title")}));
        QCOMPARE(describe(reader.value(FileTypes, "html")), QStringLiteral("s:.htm;.html;.shtm;.shtml;.asp;"));
        // Ignoring case goes beyond ASCII: É in the lookup has to match é in the stored name.
        QCOMPARE(describe(reader.value(FileTypes, "MÉDIA")), QStringLiteral("s:.mp3;.wav;"));
        QCOMPARE(describe(reader.value(FileTypes, "Path")), QStringLiteral("b:2500540045004d00500025000000"));
        QCOMPARE(describe(reader.value(FileTypes, "Count")), QStringLiteral("d:3"));
        QCOMPARE(describe(reader.value(FileTypes, "Title")), QStringLiteral("s:Été"));
        mv::Status missing = store.importRegFile(mv::test::home().path() + "none.reg");
        QVERIFY(!missing.ok());
        // The message must name the file, so that a user can tell which import failed.
        QVERIFY(missing.error().find("none.reg") != std::string::npos);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the definition.
MOVREL_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"
